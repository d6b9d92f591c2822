// WebP through libwebp. Its public decoder has no row-by-row output, so the picture is
// decoded whole, handed to the scaler and released.

#include <webp/decode.h>

#include <vector>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/resample.h"
#include "app/jobs/thumbnails/source_file.h"

Result<Picture> decode_webp_thumbnail(const std::filesystem::path& path) {
  auto bytes = read_source_file(path);
  if (!bytes) return std::unexpected(bytes.error());

  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes->data(), bytes->size(), &features) != VP8_STATUS_OK) {
    return fail("not a WebP picture");
  }
  if (features.has_animation) return fail("animated WebP is not supported");
  const int channels = features.has_alpha ? 4 : 3;
  if (auto fits = check_decode_size(features.width, features.height, channels, 1); !fits) {
    return std::unexpected(fits.error());
  }
  const auto width = static_cast<std::uint32_t>(features.width);
  const auto height = static_cast<std::uint32_t>(features.height);

  const std::size_t stride = std::size_t(width) * channels;
  std::vector<std::uint8_t> pixels(stride * height);
  const std::uint8_t* decoded =
      channels == 4 ? WebPDecodeRGBAInto(bytes->data(), bytes->size(), pixels.data(), pixels.size(), int(stride))
                    : WebPDecodeRGBInto(bytes->data(), bytes->size(), pixels.data(), pixels.size(), int(stride));
  if (!decoded) return fail("damaged WebP picture");
  *bytes = {};

  RowScaler scaler(PictureSize{width, height}, thumbnail_size({width, height}), channels, 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    scaler.push_row(std::span<const std::uint8_t>(pixels.data() + stride * y, stride));
  }
  return scaler.take();
}
