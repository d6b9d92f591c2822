#pragma once
// Thumbnail bookkeeping. One statement each; each update commits on its own.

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
// The two updates change the row only while it still has the picture's id and
// path (a reset in between may have given the id to another file); otherwise they
// change nothing and do not fail.
// Records the thumbnail and clears an earlier failure.
Status set_thumbnail_path(CatalogueConnection& db, const PendingThumbnail& picture, std::string_view thumbnail_path);
Status mark_thumbnail_failed(CatalogueConnection& db, const PendingThumbnail& picture);
// Whether the row with the picture's id still holds its path.
Result<bool> thumbnail_row_holds(CatalogueConnection& db, const PendingThumbnail& picture);

}  // namespace shelvora
