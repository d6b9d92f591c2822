// WebP through libwebp. Its public decoder has no row-by-row output: a picture that
// shrinks is scaled inside libwebp; a small one with alpha, or one that hardly
// shrinks, is decoded whole, handed to the scaler and released.

#include <webp/decode.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/resample.h"
#include "app/jobs/thumbnails/source_file.h"

namespace shelvora {

namespace {

// Enough of the file for its headers, unless chunks of metadata come first.
constexpr std::size_t kHeaderBytes = 64 * 1024;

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

// What libwebp holds while it decodes a picture with these features, beside its
// output: a lossless picture (or one of unknown kind) is decoded whole into 32-bit
// pixels inside libwebp; a lossy one streams through a few rows of macroblocks, and
// its alpha plane, itself losslessly coded, is held whole twice (decoded, and unfiltered).
std::uint64_t libwebp_bytes(const WebPBitstreamFeatures& features) {
  const std::uint64_t width = std::uint64_t(features.width);
  const std::uint64_t pixels = width * std::uint64_t(features.height);
  if (features.format != 1) return pixels * 4 + width * 17 * 4;
  return width * 64 + (features.has_alpha ? 2 * pixels : 0);
}

}  // namespace

Result<Picture> decode_webp_thumbnail(std::FILE* file, SourceDetail detail, const std::atomic<bool>* stop_requested,
                                      DecodeMemoryBudget& budget) {
  // The headers first: the memory the whole decode holds, the file's bytes included,
  // is reserved before the file is read.
  std::vector<std::uint8_t> head(kHeaderBytes);
  head.resize(std::fread(head.data(), 1, head.size(), file));
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return fail("libwebp version mismatch");
  WebPBitstreamFeatures& features = config.input;
  VP8StatusCode header = WebPGetFeatures(head.data(), head.size(), &features);
  if (header == VP8_STATUS_NOT_ENOUGH_DATA && head.size() == kHeaderBytes) {
    // Metadata before the picture's own header: read on, still bounded by the
    // source size limit.
    auto rest = read_source_file(file);
    if (!rest) return std::unexpected(rest.error());
    head.insert(head.end(), rest->begin(), rest->end());
    header = WebPGetFeatures(head.data(), head.size(), &features);
  }
  if (header != VP8_STATUS_OK) return fail("not a WebP picture");
  if (features.has_animation) return fail("animated WebP is not supported");
  const int channels = features.has_alpha ? 4 : 3;
  if (auto fits = check_decode_size(features.width, features.height, channels, 1); !fits) {
    return std::unexpected(fits.error());
  }
  const PictureSize source{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
  const PictureSize target = thumbnail_size(source);

  // libwebp's rescaler averages areas like the box filter, but works on the half-size
  // chroma planes: it stays close to full decoding only while each thumbnail pixel
  // covers at least two chroma samples each way. With alpha it weights each colour
  // by its alpha, which a small picture keeps to the box filter's plain average; a
  // large one is scaled there all the same rather than held whole.
  const std::size_t whole_stride = std::size_t(source.width) * channels;
  const std::uint64_t whole_bytes = std::uint64_t(whole_stride) * source.height;
  const bool scaled = detail == SourceDetail::reduced && source.width >= 4 * target.width &&
                      source.height >= 4 * target.height && (!features.has_alpha || whole_bytes > kWholePictureLimit);

  std::uint64_t file_bytes = head.size();
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end > 0) file_bytes = std::uint64_t(end);
  }
  const std::uint64_t need = kDecodeOverheadBytes + file_bytes + libwebp_bytes(features) +
                             (scaled ? std::uint64_t(target.width) * target.height * (channels + 2)
                                     : whole_bytes + RowScaler::memory_bytes(source, target, channels));
  auto memory = budget.reserve(need, stop_requested);
  if (!memory) return std::unexpected(memory.error());

  // The whole file, from its start.
  head = {};
  if (std::fseek(file, 0, SEEK_SET) != 0) return fail("damaged WebP picture");
  auto bytes = read_source_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  if (WebPGetFeatures(bytes->data(), bytes->size(), &features) != VP8_STATUS_OK ||
      features.width != static_cast<int>(source.width) || features.height != static_cast<int>(source.height) ||
      (features.has_alpha ? 4 : 3) != channels) {
    return fail("damaged WebP picture");  // changed while it was read
  }

  if (scaled) {
    const std::size_t stride = std::size_t(target.width) * channels;
    std::vector<std::uint8_t> pixels(stride * target.height);
    if (auto decoded = decode_into(*bytes, config, target, channels, pixels.data(), stride); !decoded) {
      return std::unexpected(decoded.error());
    }
    return Picture{target, channels, 8, std::vector<std::uint16_t>(pixels.begin(), pixels.end())};
  }

  // Not zero-filled: the decoder writes every byte.
  std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[whole_bytes]);
  if (auto decoded = decode_into(*bytes, config, source, channels, pixels.get(), whole_stride); !decoded) {
    return std::unexpected(decoded.error());
  }
  *bytes = {};
  RowScaler scaler(source, target, channels, 8);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    scaler.push_row(std::span<const std::uint8_t>(pixels.get() + whole_stride * y, whole_stride));
  }
  return scaler.take();
}

}  // namespace shelvora
