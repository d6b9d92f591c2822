/*
 * Puts each statement together from text pieces while filling its parameter list in the same
 * order, since a placeholder's number is its parameter's position. The LIKE pattern comes first,
 * as ?1, then one parameter per folder, then the id list if there is one. An empty query in a file
 * search drops the pattern, and the folders then start at ?1.
 */
#include "database/search_statement.h"

#include "database/folder_rule.h"
#include "database/like_pattern.h"
#include "database/lower_function.h"

namespace shelvora {

namespace {

// Each column lowered beyond ASCII only where it holds more than ASCII (see
// lower_function.h); LIKE's own case rule does the rest.
std::string name_condition(std::string_view lower_function, bool beyond_ascii) {
  // Where the function gives NULL, coalesce falls back to the stored column, whose ASCII case LIKE
  // ignores. All three terms share ?1, so the pattern must be the first parameter.
  auto term = [&](std::string_view column) {
    const std::string lowered = std::string(lower_function) + "(" + std::string(column) + ")";
    return (beyond_ascii ? "coalesce(" + lowered + ", " + std::string(column) + ")" : lowered) + " LIKE ?1 ESCAPE '" +
           kLikeEscape + "'";
  };
  return "\n            AND (\n               " + term("filename") + "\n                OR " + term("path") +
         "\n                OR " + term("extension") + "\n            )\n            ";
}

constexpr std::string_view kOrder = R"(
        ORDER BY
            modified_at DESC,
            filename ASC
        LIMIT 250
        )";

// Up to this many folders are joined in one flat list of ORs, which SQLite nests
// one level deeper per folder.
constexpr std::size_t kFlatFolders = 64;

// The folders first to first + count, parameters numbered from first_number.
std::string grouped_folders(std::size_t first_number, std::size_t count, std::string_view column) {
  // Halving makes the nesting grow with the logarithm of the count: 65 folders from ?2 split into
  // 32 (?2 to ?33) and 33 (?34 to ?66), about 7 levels deep in all. The count must be at least 1,
  // as 0 would never stop splitting.
  if (count == 1) return path_under_folder_sql(first_number, column);
  const std::size_t half = count / 2;
  return "(" + grouped_folders(first_number, half, column) + " OR " +
         grouped_folders(first_number + half, count - half, column) + ")";
}

// " AND (...)" with one parameter per folder appended to out; no folder admits no row.
void add_folder_condition(FileSearchStatement& out, const std::vector<std::string>& folders, std::string_view column) {
  if (folders.empty()) {
    out.sql += " AND 0";
    return;
  }
  // Read before any folder is added: 2 after a pattern, 1 without one.
  const std::size_t first = out.parameters.size() + 1;
  out.sql += " AND (";
  if (folders.size() <= kFlatFolders) {
    for (std::size_t i = 0; i < folders.size(); ++i)
      out.sql += (i > 0 ? " OR " : "") + path_under_folder_sql(first + i, column);
  } else {
    out.sql += grouped_folders(first, folders.size(), column);
  }
  out.sql += ")";
  // List order, the order both branches above number their placeholders in.
  for (const std::string& folder : folders) out.parameters.emplace_back(folder_without_trailing_separators(folder));
}

FileSearchStatement build(const std::string& name_condition, std::string_view prepared_query,
                          const std::vector<std::string>& folders, const std::string* ids_json) {
  FileSearchStatement out;
  out.sql = "\n        SELECT " + std::string(kFileHitColumns) + "\n        FROM files\n        WHERE deleted = 0\n";
  // With no query, neither the condition nor its pattern may be added, or the numbering would no
  // longer match.
  if (!prepared_query.empty()) {
    out.sql += name_condition;
    out.parameters.push_back(like_fragment_pattern(prepared_query));
  }
  add_folder_condition(out, folders, "path");
  // Numbered after all the others: with a query and three folders the list is ?5. It has to come
  // before the ORDER BY and LIMIT, so that the limit counts only listed rows.
  if (ids_json) {
    out.sql += " AND id IN (SELECT value FROM json_each(?" + std::to_string(out.parameters.size() + 1) + "))";
    out.parameters.push_back(*ids_json);
  }
  out.sql += kOrder;
  return out;
}

}  // namespace

FileSearchStatement build_file_search(std::string_view prepared_query, const std::vector<std::string>& folders) {
  return build(name_condition(kLowerBeyondAsciiFunction, true), prepared_query, folders, nullptr);
}

FileSearchStatement build_file_search_among(std::string_view prepared_query, const std::vector<std::string>& folders,
                                            std::string ids_json) {
  return build(name_condition(kLowerBeyondAsciiFunction, true), prepared_query, folders, &ids_json);
}

FileSearchStatement build_lowered_file_search(std::string_view prepared_query,
                                              const std::vector<std::string>& folders) {
  return build(name_condition(kLowerFunction, false), prepared_query, folders, nullptr);
}

// Unlike the file searches, this one keeps the pattern for an empty query too, because ?1 is fixed
// in its text; the folders therefore start at ?2.
FileSearchStatement build_archive_search(std::string_view prepared_query, const std::vector<std::string>& folders) {
  FileSearchStatement out;
  out.sql = R"(
        SELECT
            files.path,
            archive_entries.entry_path
        FROM archive_entries

        INNER JOIN files
            ON files.id = archive_entries.archive_file_id

        WHERE files.deleted = 0
            AND )" +
            std::string(kLowerFunction) + "(archive_entries.entry_path) LIKE ?1 ESCAPE '" + kLikeEscape + "'";
  out.parameters.push_back(like_fragment_pattern(prepared_query));
  add_folder_condition(out, folders, "files.path");
  out.sql += R"(

        ORDER BY
            files.path ASC,
            archive_entries.entry_path ASC

        LIMIT 250
        )";
  return out;
}

}  // namespace shelvora
