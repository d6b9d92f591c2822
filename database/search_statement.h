#pragma once
// Builds the file search's statement text and its parameter list. Pure, so its
// placeholder numbering can be tested on its own.

#include <string>
#include <string_view>
#include <vector>

namespace shelvora {

// The columns of a file hit, in the order read_file_hit reads them.
inline constexpr std::string_view kFileHitColumns =
    "path, filename, extension, size_bytes, modified_at, thumbnail_path";

struct FileSearchStatement {
  std::string sql;
  std::vector<std::string> parameters;  // all bound as text, in order, to ?1, ?2, ...
};

// prepared_query: the search text already trimmed and lower-cased. Each folder adds
// one parameter: its path without trailing separators. A file is under a folder when
// its path equals the folder's or continues it after the separator ('/' on Linux, '\'
// on Windows), compared byte for byte.
// A long folder list is grouped in pairs, pairs of pairs and so on, so that SQLite's
// limit on the depth of an expression never refuses it.
FileSearchStatement build_file_search(std::string_view prepared_query, const std::vector<std::string>& folders);

// The same search limited to the rows whose ids the JSON array ids_json lists (one
// more parameter, the last).
FileSearchStatement build_file_search_among(std::string_view prepared_query, const std::vector<std::string>& folders,
                                            std::string ids_json);

// The same search with LOWER() around each column in the name condition, as it first
// ran. It selects the same rows in the same order at several times the cost; the
// tests and the benchmark hold the statement above and the search index against it.
FileSearchStatement build_lowered_file_search(std::string_view prepared_query, const std::vector<std::string>& folders);

}  // namespace shelvora
