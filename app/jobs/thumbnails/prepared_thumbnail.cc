#include "app/jobs/thumbnails/prepared_thumbnail.h"

#include "app/jobs/thumbnails/encode_jpeg.h"
#include "app/jobs/thumbnails/scaled_picture.h"
#include "app/jobs/thumbnails/source_file.h"
#include "base/path_text.h"

namespace shelvora {

namespace {

// Decimal bytes: larger files are never decoded.
constexpr std::uint64_t kMaxSourceBytes = 40'000'000;

}  // namespace

PreparedThumbnail prepare_thumbnail(const PendingThumbnail& entry, const std::atomic<bool>& stop_requested,
                                    DecodeMemoryBudget& budget) {
  // Opened first and checked on the open descriptor: only a regular file is read,
  // and a pipe put where a picture was can neither block the open nor be read.
  auto source = open_source_file(path_from_utf8(entry.path));
  if (!source) return {PreparedThumbnail::Kind::unreadable, std::unexpected(source.error())};
  if (source->size_bytes > kMaxSourceBytes)
    return {PreparedThumbnail::Kind::unreadable, fail("file larger than 40 MB")};
  // The decoder streams the source into the scaler, so only the scaled copy is
  // ever held here; it is released once encoded.
  const Result<Picture> scaled =
      load_scaled_picture(source->file.get(), path_from_utf8(entry.path), &stop_requested, budget);
  source->file.reset();
  if (!scaled) {
    if (stop_requested.load()) return {PreparedThumbnail::Kind::stopped, {}};
    return {PreparedThumbnail::Kind::unreadable, std::unexpected(scaled.error())};
  }
  return {PreparedThumbnail::Kind::encoded, encode_thumbnail_jpeg(*scaled)};
}

}  // namespace shelvora
