#pragma once
// Thumbnail bookkeeping. Autocommit, one statement each.

#include <cstdint>
#include <string>
#include <vector>

#include "database/connection.h"

namespace shelvora {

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

}  // namespace shelvora
