#include "database/search_statement.h"

namespace shelvora {

namespace {

// LIKE ignores the case of ASCII letters, and SQLite's LOWER() changes nothing but
// ASCII letters, so LOWER() around a column never changes which rows match.
constexpr std::string_view kNameCondition = R"(
            AND (
               filename LIKE ?1
                OR path LIKE ?1
                OR extension LIKE ?1
            )
            )";

constexpr std::string_view kLoweredNameCondition = R"(
            AND (
               LOWER(filename) LIKE ?1
                OR LOWER(path) LIKE ?1
                OR LOWER(extension) LIKE ?1
            )
            )";

constexpr std::string_view kOrder = R"(
        ORDER BY
            modified_at DESC,
            filename ASC
        LIMIT 250
        )";

std::string without_trailing_slashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

FileSearchStatement build(std::string_view name_condition, std::string_view prepared_query,
                          const std::vector<std::string>& folders) {
  FileSearchStatement out;
  out.sql = "\n        SELECT " + std::string(kFileHitColumns) + "\n        FROM files\n        WHERE deleted = 0\n";
  if (!prepared_query.empty()) {
    out.sql += name_condition;
    out.parameters.push_back("%" + std::string(prepared_query) + "%");
  }
  if (!folders.empty()) {
    // A range instead of a LIKE prefix: '0' follows '/' in byte order, so the paths
    // strictly between "<folder>/" and "<folder>0" are exactly those below the folder.
    // No wildcard and no case folding can widen it to a sibling such as "<folder>2".
    // "+path" keeps SQLite off the path index: the listed folders usually hold most of
    // the catalogue, and walking the index for them costs more than the scan the
    // name condition makes anyway (measured 1.5x slower on a million rows).
    out.sql += " AND (";
    for (std::size_t i = 0; i < folders.size(); ++i) {
      const std::string n = "?" + std::to_string(out.parameters.size() + 1);
      if (i > 0) out.sql += " OR ";
      out.sql += "(+path = " + n + " OR (+path > " + n + " || '/' AND +path < " + n + " || '0'))";
      out.parameters.push_back(without_trailing_slashes(folders[i]));
    }
    out.sql += ")";
  }
  out.sql += kOrder;
  return out;
}

}  // namespace

FileSearchStatement build_file_search(std::string_view prepared_query, const std::vector<std::string>& folders) {
  return build(kNameCondition, prepared_query, folders);
}

FileSearchStatement build_lowered_file_search(std::string_view prepared_query,
                                              const std::vector<std::string>& folders) {
  return build(kLoweredNameCondition, prepared_query, folders);
}

}  // namespace shelvora
