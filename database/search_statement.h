#pragma once
// Builds the searches' statement texts and their parameter lists. Pure, so their
// placeholder numbering can be tested on their own.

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

// prepared_query: the search text already trimmed and lower-cased. A row matches when
// the query occurs, every character taken literally, in its name, path or extension
// lowered as the query was (lower_function.h). Each folder adds one parameter: its
// path without trailing separators. A file is under a folder when its path equals the
// folder's or continues it after the separator ('/' on Linux, '\' on Windows),
// compared byte for byte; with no folder listed no file is.
// A long folder list is grouped in pairs, pairs of pairs and so on, so that SQLite's
// limit on the depth of an expression never refuses it.
FileSearchStatement build_file_search(std::string_view prepared_query, const std::vector<std::string>& folders);

// The same search limited to the rows whose ids the JSON array ids_json lists (one
// more parameter, the last).
FileSearchStatement build_file_search_among(std::string_view prepared_query, const std::vector<std::string>& folders,
                                            std::string ids_json);

// The same search written plainly, search_lower() around each column. It selects the
// same rows in the same order at a higher cost; the tests and the benchmark hold the
// statement above and the search index against it.
FileSearchStatement build_lowered_file_search(std::string_view prepared_query, const std::vector<std::string>& folders);

// The archive search: entries whose path holds the query as above, in archives that
// are present (not flagged deleted) and under one of the folders.
FileSearchStatement build_archive_search(std::string_view prepared_query, const std::vector<std::string>& folders);

}  // namespace shelvora
