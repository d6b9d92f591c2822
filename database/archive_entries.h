#pragma once
// The entries listed inside catalogued archives, and which archives are listed as
// their row now stands. Runs on the caller's connection and thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite_handle.h"

namespace shelvora {

// A regular file inside an archive: its path as the archive gives it (UTF-8), and
// its size when the archive says it.
struct ArchiveEntry {
  std::string path;
  std::optional<std::int64_t> size_bytes;
};

// A present catalogued archive whose entries were not listed since its row was
// last written (a new, changed or revived file, or one whose listing did not end),
// with the row as it was found.
struct UnlistedArchive {
  std::int64_t file_id = 0;
  std::string path;
  std::optional<std::int64_t> size_bytes;
  std::optional<std::int64_t> modified_at;
  std::optional<std::int64_t> indexed_at;
};

// Of the given paths (as the walk gives them), those of present rows not listed as
// they stand, in the order given. A path without a row is left out.
Result<std::vector<UnlistedArchive>> find_unlisted_archives(CatalogueConnection& db,
                                                            const std::vector<std::string_view>& paths);

struct ArchiveEntries {
  UnlistedArchive archive;
  std::vector<ArchiveEntry> entries;
  // Whether the listing ended as it would end again (at the archive's end, at a
  // fault or at a bound): the archive then counts as listed until its row changes.
  // An unfinished one (stopped, or the file could not be opened) is read again by
  // the next scan.
  bool finished = false;
};

// Replaces each archive's entries with the new ones, all in one commit that
// changes no column the file search reads. An archive whose row changed since it
// was found (another scan refreshed it, a reset took it) is left as it is.
// Entries with one path keep the last one's size.
Status record_archive_entries(CatalogueConnection& db, const std::vector<ArchiveEntries>& listed);

}  // namespace shelvora
