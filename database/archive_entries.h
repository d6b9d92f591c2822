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

// A walked archive, and whether this scan wrote its row (a new, changed or revived
// file).
struct ArchiveCandidate {
  std::string_view path;  // as the walk gives it
  bool rewritten = false;
};

// A present catalogued archive to list, with its row as it was found.
struct UnlistedArchive {
  std::int64_t file_id = 0;
  std::string path;
  std::optional<std::int64_t> size_bytes;
  std::optional<std::int64_t> modified_at;
  std::optional<std::int64_t> indexed_at;
};

// Of the candidates, in the order given, those whose present row this scan wrote,
// and those whose row is not listed as it stands (a listing that did not end, or a
// catalogue made before archives were listed). A path without a present row is
// left out.
Result<std::vector<UnlistedArchive>> find_archives_to_list(CatalogueConnection& db,
                                                           const std::vector<ArchiveCandidate>& candidates);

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
