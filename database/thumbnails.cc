#include "database/thumbnails.h"

#include "database/quiet_commit.h"
#include "database/statement.h"
#include "database/stored_path.h"

namespace shelvora {

namespace {

constexpr std::string_view kPendingThumbnails = R"(
        SELECT id, path
        FROM files
        WHERE deleted = 0
          AND thumbnail_path IS NULL
          AND thumbnail_failed = 0
          AND LOWER(COALESCE(extension, '')) IN (
            'png',
            'jpg',
            'jpeg',
            'webp'
          )
        ORDER BY modified_at DESC
        LIMIT 5000
        )";

// Both updates match the row by its id and by the path the picture was read from:
// file ids restart at 1 after a reset, so a job that read its work list before one
// (in this process or another) must not write onto a new row that took the id.
constexpr std::string_view kSetThumbnailPath = R"(
        UPDATE files
        SET thumbnail_path = ?1,
        thumbnail_failed = 0
        WHERE id = ?2
          AND path = ?3
        )";

constexpr std::string_view kMarkThumbnailFailed = R"(
        UPDATE files
        SET thumbnail_failed = 1
        WHERE id = ?1
          AND path = ?2
        )";

constexpr std::string_view kRowHoldsPath = R"(
        SELECT COUNT(*)
        FROM files
        WHERE id = ?1
          AND path = ?2
        )";

}  // namespace

Result<std::vector<PendingThumbnail>> get_pending_thumbnails(CatalogueConnection& db) {
  return query_all<PendingThumbnail>(db, kPendingThumbnails, {}, [](const Statement& row) -> Result<PendingThumbnail> {
    auto id = row.read_int64(0);
    if (!id) return std::unexpected(id.error());
    auto path = row.read_text(1);
    if (!path) return std::unexpected(path.error());
    return PendingThumbnail{*id, normalize_path(*path)};
  });
}

// Neither update touches a column the file search reads, so the search index stays
// current through them.
Status set_thumbnail_path(CatalogueConnection& db, const PendingThumbnail& picture, std::string_view thumbnail_path) {
  return commit_beside_file_search(db, [&] {
    return execute_statement(db, kSetThumbnailPath, {std::string(thumbnail_path), picture.id, picture.path});
  });
}

Status mark_thumbnail_failed(CatalogueConnection& db, const PendingThumbnail& picture) {
  return commit_beside_file_search(db, [&] {
    return execute_statement(db, kMarkThumbnailFailed, {picture.id, picture.path});
  });
}

Result<bool> thumbnail_row_holds(CatalogueConnection& db, const PendingThumbnail& picture) {
  auto counts = query_all<std::int64_t>(db, kRowHoldsPath, {picture.id, picture.path},
                                        [](const Statement& row) { return row.read_int64(0); });
  if (!counts) return std::unexpected(counts.error());
  return !counts->empty() && counts->front() > 0;
}

}  // namespace shelvora
