#pragma once
// Thumbnail bookkeeping and the catalogue reset. Autocommit, one statement each.

#include <cstdint>
#include <string>
#include <vector>

#include "database/connection.h"

struct PendingThumbnail {
  std::int64_t id;
  std::string path;
};

// Up to 5000 present png/jpg/jpeg/webp rows with no thumbnail and no failure,
// newest modified_at first.
Result<std::vector<PendingThumbnail>> get_pending_thumbnails(CatalogueConnection& db);
// Records the thumbnail and clears an earlier failure. An unknown id changes nothing.
Status set_thumbnail_path(CatalogueConnection& db, std::int64_t id, std::string_view thumbnail_path);
Status mark_thumbnail_failed(CatalogueConnection& db, std::int64_t id);
// Empties archive_entries, files, folders and scan_roots, each delete committed on its own.
Status clear_catalogue(CatalogueConnection& db);
