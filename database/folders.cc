/*
 * Keeps the folders table through single SQL statements run on the caller's connection. Paths pass
 * through normalize_path before they are bound, so adding, respelling and looking up compare one
 * spelling; removal goes by id instead. Errors from SQLite come back to the caller in the Status
 * or Result.
 */
#include "database/folders.h"

#include "database/statement.h"
#include "database/stored_path.h"

namespace shelvora {

namespace {

constexpr std::string_view kAddFolder = R"(
        INSERT OR IGNORE INTO folders (path)
        VALUES (?1)
        )";

// OR IGNORE turns a clash with a row that already holds ?2 into an update of nothing instead of an
// error, which leaves the ?1 row for kDropFolderPath.
constexpr std::string_view kRespellFolder = R"(
        UPDATE OR IGNORE folders
        SET path = ?2
        WHERE path = ?1
        )";

constexpr std::string_view kDropFolderPath = R"(
        DELETE FROM folders
        WHERE path = ?1
        )";

constexpr std::string_view kGetFolders = R"(
        SELECT
            id,
            path
        FROM folders
        ORDER BY path ASC
        )";

constexpr std::string_view kFolderListed = R"(
        SELECT COUNT(*)
        FROM folders
        WHERE path = ?1
        )";

constexpr std::string_view kRemoveFolder = R"(
        DELETE FROM folders
        WHERE id = ?1
        )";

}  // namespace

Status add_folder(CatalogueConnection& db, std::string_view path) {
  return execute_statement(db, kAddFolder, {normalize_path(path)});
}

Status respell_folder(CatalogueConnection& db, std::string_view old_path, std::string_view new_path) {
  const std::string from = normalize_path(old_path);
  const std::string to = normalize_path(new_path);
  // Needed for more than speed: with equal spellings the update would change nothing and the
  // delete below would then take the folder itself off the list.
  if (from == to) return {};
  // Ignored when the new spelling is listed already: then the old one is dropped.
  if (auto moved = execute_statement(db, kRespellFolder, {from, to}); !moved) return moved;
  // After a successful respelling no row holds the old path, so this deletes nothing.
  return execute_statement(db, kDropFolderPath, {from});
}

Result<std::vector<FolderRecord>> get_folders(CatalogueConnection& db) {
  return query_all<FolderRecord>(db, kGetFolders, {}, [](const Statement& row) -> Result<FolderRecord> {
    auto id = row.read_int64(0);
    if (!id) return std::unexpected(id.error());
    auto path = row.read_text(1);
    if (!path) return std::unexpected(path.error());
    // Normalized after SQLite has sorted, so the order is that of the stored text.
    return FolderRecord{*id, normalize_path(*path)};
  });
}

Result<bool> folder_is_listed(CatalogueConnection& db, std::string_view path) {
  auto counts = query_all<std::int64_t>(db, kFolderListed, {normalize_path(path)},
                                        [](const Statement& row) { return row.read_int64(0); });
  if (!counts) return std::unexpected(counts.error());
  // COUNT(*) gives one row even without a match, holding 0; the empty check only guards front().
  return !counts->empty() && counts->front() > 0;
}

Status remove_folder(CatalogueConnection& db, std::int64_t id) { return execute_statement(db, kRemoveFolder, {id}); }

}  // namespace shelvora
