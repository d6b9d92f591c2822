#pragma once
// Which catalogued paths lie under a folder: the rule the file search's folder filter,
// the search index and the scan's sweep share. A path is under a folder when it equals
// the folder or continues it after the separator (path_separator.h) with at least one
// more byte, compared byte for byte; the folder's trailing separators are dropped
// first, so a root ("/", "C:\") holds every path below it.

#include <string>
#include <string_view>

namespace shelvora {

// The folder as the rule compares it: without trailing separators.
std::string_view folder_without_trailing_separators(std::string_view folder);

// True when path is under the folder (given without trailing separators).
bool path_is_under_folder(std::string_view path, std::string_view folder);

// The rule as an SQL condition on a column holding a path (path of files by default),
// the folder (without trailing separators) bound as text to the numbered parameter. A
// range, not a LIKE prefix: no wildcard and no case folding can widen it to a sibling
// such as "<folder>2", and a folder named "100%" holds its own files alone. "+path" keeps SQLite off the path index:
// the folders usually hold most of the catalogue, and walking the index for them cost the search more than its scan
// (measured 1.5x slower on a million rows).
std::string path_under_folder_sql(std::size_t parameter_number, std::string_view column = "path");

}  // namespace shelvora
