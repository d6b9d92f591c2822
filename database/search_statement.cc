#include "database/search_statement.h"

#include "database/folder_rule.h"

namespace shelvora {

namespace {

// LIKE ignores the case of ASCII letters, and SQLite's LOWER() changes nothing but
// ASCII letters, so LOWER() around a text column never changes which rows match. A
// BLOB is different: LIKE never matches one, while LOWER() makes text of it. Only a
// BLOB sorts after the empty BLOB, so each "col >= x''" term lets LOWER() run on
// BLOBs alone, and the condition selects what the LOWER() one does.
constexpr std::string_view kNameCondition = R"(
            AND (
               filename LIKE ?1
                OR path LIKE ?1
                OR extension LIKE ?1
                OR (+filename >= x'' AND LOWER(filename) LIKE ?1)
                OR (+path >= x'' AND LOWER(path) LIKE ?1)
                OR (+extension >= x'' AND LOWER(extension) LIKE ?1)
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

// Up to this many folders are joined in one flat list of ORs, which SQLite nests
// one level deeper per folder.
constexpr std::size_t kFlatFolders = 64;

// The folders first to first + count, parameters numbered from first_number.
std::string grouped_folders(std::size_t first_number, std::size_t count) {
  if (count == 1) return path_under_folder_sql(first_number);
  const std::size_t half = count / 2;
  return "(" + grouped_folders(first_number, half) + " OR " + grouped_folders(first_number + half, count - half) + ")";
}

FileSearchStatement build(std::string_view name_condition, std::string_view prepared_query,
                          const std::vector<std::string>& folders, const std::string* ids_json) {
  FileSearchStatement out;
  out.sql = "\n        SELECT " + std::string(kFileHitColumns) + "\n        FROM files\n        WHERE deleted = 0\n";
  if (!prepared_query.empty()) {
    out.sql += name_condition;
    out.parameters.push_back("%" + std::string(prepared_query) + "%");
  }
  if (!folders.empty()) {
    const std::size_t first = out.parameters.size() + 1;
    out.sql += " AND (";
    if (folders.size() <= kFlatFolders) {
      for (std::size_t i = 0; i < folders.size(); ++i)
        out.sql += (i > 0 ? " OR " : "") + path_under_folder_sql(first + i);
    } else {
      out.sql += grouped_folders(first, folders.size());
    }
    out.sql += ")";
    for (const std::string& folder : folders) out.parameters.emplace_back(folder_without_trailing_separators(folder));
  }
  if (ids_json) {
    out.sql += " AND id IN (SELECT value FROM json_each(?" + std::to_string(out.parameters.size() + 1) + "))";
    out.parameters.push_back(*ids_json);
  }
  out.sql += kOrder;
  return out;
}

}  // namespace

FileSearchStatement build_file_search(std::string_view prepared_query, const std::vector<std::string>& folders) {
  return build(kNameCondition, prepared_query, folders, nullptr);
}

FileSearchStatement build_file_search_among(std::string_view prepared_query, const std::vector<std::string>& folders,
                                            std::string ids_json) {
  return build(kNameCondition, prepared_query, folders, &ids_json);
}

FileSearchStatement build_lowered_file_search(std::string_view prepared_query,
                                              const std::vector<std::string>& folders) {
  return build(kLoweredNameCondition, prepared_query, folders, nullptr);
}

}  // namespace shelvora
