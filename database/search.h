#pragma once
// The two searches behind search_files and search_archives. Read-only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/connection.h"

namespace shelvora {

class Statement;

struct FileSearchResult {
  std::string path;
  std::string filename;
  std::optional<std::string> extension;
  std::int64_t size_bytes;
  std::int64_t modified_at;
  std::optional<std::string> thumbnail_path;  // a data:image/jpeg;base64, URL
};

struct ArchiveSearchResult {
  std::string archive_path;
  std::string entry_path;
};

// Up to 250 present files under one of the folders (none when the list is empty),
// newest first, whose name, path or extension holds the trimmed query: both sides
// lower-cased in full (every cased letter of every script), every character of the
// query taken literally ('%' and '_' too).
Result<std::vector<FileSearchResult>> search_files(CatalogueConnection& db, std::string_view query,
                                                   const std::vector<std::string>& folders);
// Up to 250 entries, by archive path and entry path, whose entry path holds the query
// as above, of archives that are present and under one of the folders.
Result<std::vector<ArchiveSearchResult>> search_archives(CatalogueConnection& db, std::string_view query,
                                                         const std::vector<std::string>& folders);

// A row of kFileHitColumns as a hit, the thumbnail read inline; a column of the
// wrong kind fails it.
Result<FileSearchResult> read_file_hit(const Statement& row);

// "data:image/jpeg;base64," and the file's bytes, or nothing when it cannot be read.
std::optional<std::string> thumbnail_data_url(const std::string& path);

}  // namespace shelvora
