#pragma once
// Lists the regular files inside one archive without extracting anything. Any
// thread may call these; each call uses only its own reader.
//
// Names come out as UTF-8: the reader's own conversion from the archive's encoding
// when it succeeds (UTF-8 or UTF-16 names, and legacy names the archive declares),
// else the name's bytes as stored, with each ill-formed sequence replaced by U+FFFD.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/archive_entries.h"

namespace shelvora {

// Bounds on the work for one archive; the entries read before a bound is reached
// are kept.
struct ArchiveLimits {
  // Entries read, folders and links included.
  std::size_t max_entries = 250'000;
  // Bytes unpacked to walk past the entries' contents where the format cannot skip
  // them (compressed tars, solid RAR, CAB): a small compressed file can unpack to
  // terabytes.
  std::uint64_t max_unpacked_bytes = std::uint64_t{4} << 30;
  // Wall time for the whole archive.
  std::chrono::milliseconds max_time{30'000};
  // Header reads in a row that give no new entry and move the reader nowhere: a
  // damaged archive can make a reader repeat one warning for ever.
  int max_reads_without_progress = 64;
};

enum class ArchiveEnd {
  complete,
  damaged,  // not an archive of a known format, or a fault part way
  too_many_entries,
  too_many_bytes,
  too_long,
  stopped,   // the stop request was seen
  unopened,  // the file could not be opened (the system's text in problem)
};

struct ArchiveListing {
  std::vector<ArchiveEntry> entries;  // regular files in the archive's order
  ArchiveEnd end = ArchiveEnd::complete;
  std::string problem;  // the reader's or the system's text when end is not complete
};

// False in a build made without the archive library: every listing then ends
// unopened, and the scan reads no archives.
bool archives_can_be_read();

// The archive in the file at path (UTF-8).
ArchiveListing list_archive_file(std::string_view path, const std::atomic<bool>& stop_requested,
                                 const ArchiveLimits& limits = {});

// The archive held in memory.
ArchiveListing list_archive_bytes(std::span<const std::uint8_t> bytes, const std::atomic<bool>& stop_requested,
                                  const ArchiveLimits& limits = {});

}  // namespace shelvora
