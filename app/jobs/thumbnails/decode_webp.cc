// WebP through libwebp. Its public decoder has no row-by-row output: a picture that
// shrinks is scaled inside libwebp; any other is decoded whole, handed to the scaler
// and released.

#include <webp/decode.h>

#include <memory>
#include <vector>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/resample.h"
#include "app/jobs/thumbnails/source_file.h"

namespace shelvora {

namespace {

// Frees libwebp's decoder output (a no-op for memory we own) on every way out.
struct OutputRelease {
  WebPDecBuffer* output;
  ~OutputRelease() { WebPFreeDecBuffer(output); }
};

// Decodes into `pixels` (stride * height bytes, ours), scaled to `size` if it differs
// from the source. Fails with a short text.
Status decode_into(const std::vector<std::uint8_t>& bytes, WebPDecoderConfig& config, PictureSize size, int channels,
                   std::uint8_t* pixels, std::size_t stride) {
  WebPDecBuffer& output = config.output;
  const OutputRelease release{&output};
  output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
  output.is_external_memory = 1;
  output.u.RGBA.rgba = pixels;
  output.u.RGBA.stride = static_cast<int>(stride);
  output.u.RGBA.size = stride * size.height;
  if (size.width != static_cast<std::uint32_t>(config.input.width) ||
      size.height != static_cast<std::uint32_t>(config.input.height)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(size.width);
    config.options.scaled_height = static_cast<int>(size.height);
  }
  if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) return fail("damaged WebP picture");
  return {};
}

}  // namespace

Result<Picture> decode_webp_thumbnail(std::FILE* file, SourceDetail detail) {
  auto bytes = read_source_file(file);
  if (!bytes) return std::unexpected(bytes.error());

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return fail("libwebp version mismatch");
  WebPBitstreamFeatures& features = config.input;
  if (WebPGetFeatures(bytes->data(), bytes->size(), &features) != VP8_STATUS_OK) return fail("not a WebP picture");
  if (features.has_animation) return fail("animated WebP is not supported");
  const int channels = features.has_alpha ? 4 : 3;
  if (auto fits = check_decode_size(features.width, features.height, channels, 1); !fits) {
    return std::unexpected(fits.error());
  }
  const PictureSize source{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
  const PictureSize target = thumbnail_size(source);

  // libwebp's rescaler averages areas like the box filter, but works on the half-size
  // chroma planes: it stays close to full decoding only while each thumbnail pixel
  // covers at least two chroma samples each way. For lossless pictures with alpha it
  // premultiplies, which would lose the colour of transparent pixels.
  if (detail == SourceDetail::reduced && !features.has_alpha && source.width >= 4 * target.width &&
      source.height >= 4 * target.height) {
    const std::size_t stride = std::size_t(target.width) * 3;
    std::vector<std::uint8_t> pixels(stride * target.height);
    if (auto decoded = decode_into(*bytes, config, target, 3, pixels.data(), stride); !decoded) {
      return std::unexpected(decoded.error());
    }
    return Picture{target, 3, 8, std::vector<std::uint16_t>(pixels.begin(), pixels.end())};
  }

  const std::size_t stride = std::size_t(source.width) * channels;
  // Not zero-filled: the decoder writes every byte.
  std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[stride * source.height]);
  if (auto decoded = decode_into(*bytes, config, source, channels, pixels.get(), stride); !decoded) {
    return std::unexpected(decoded.error());
  }
  *bytes = {};
  RowScaler scaler(source, target, channels, 8);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    scaler.push_row(std::span<const std::uint8_t>(pixels.get() + stride * y, stride));
  }
  return scaler.take();
}

}  // namespace shelvora
