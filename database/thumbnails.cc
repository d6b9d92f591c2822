#include "database/thumbnails.h"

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

constexpr std::string_view kSetThumbnailPath = R"(
        UPDATE files
        SET thumbnail_path = ?1,
        thumbnail_failed = 0
        WHERE id = ?2
        )";

constexpr std::string_view kMarkThumbnailFailed = R"(
        UPDATE files
        SET thumbnail_failed = 1
        WHERE id = ?1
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

Status set_thumbnail_path(CatalogueConnection& db, std::int64_t id, std::string_view thumbnail_path) {
  return execute_statement(db, kSetThumbnailPath, {std::string(thumbnail_path), id});
}

Status mark_thumbnail_failed(CatalogueConnection& db, std::int64_t id) {
  return execute_statement(db, kMarkThumbnailFailed, {id});
}

}  // namespace shelvora
