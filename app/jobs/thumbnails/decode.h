#pragma once
// Decoders that read an open picture file and hand back the thumbnail-sized picture
// (thumbnail_size of the source), scaled while the rows stream in. Each fails with a
// short text when the file cannot be opened, is not of its format, is damaged, or
// would need more than kDecodeMemoryLimit bytes fully decoded. Any thread may call
// them; they share nothing but the memory budget. Each reads the picture's header,
// reserves from the budget what its decode holds at once (waiting while other
// decodes hold too much of it), and releases it before returning.

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "app/jobs/thumbnails/decode_memory.h"
#include "app/jobs/thumbnails/picture.h"
#include "base/error.h"

namespace shelvora {

// Checked against the declared size before anything is allocated:
// width x height x channels x bytes per sample. Also the memory budget that every
// decode in the process shares, so a picture that passes the check fits alone.
inline constexpr std::uint64_t kDecodeMemoryLimit = 536'870'912;

// A decoder whose pixels arrive in an order the scaler cannot take (an interlaced
// PNG) or that can only hand over a whole picture (WebP not scaled by libwebp) holds
// the whole decoded picture up to this size; a larger picture is scaled as it arrives.
inline constexpr std::uint64_t kWholePictureLimit = 32 << 20;

// What a decode holds beside its pixels: the libraries' own state and buffers.
inline constexpr std::uint64_t kDecodeOverheadBytes = 1 << 20;

// Fails when a width x height picture of that layout has no pixels or would need more
// than the limit. Widths and heights below 2^32 cannot overflow the product.
inline Status check_decode_size(std::uint64_t width, std::uint64_t height, int channels, int bytes_per_sample) {
  if (width == 0 || height == 0) return fail("picture has no pixels");
  if (width * height > kDecodeMemoryLimit / std::uint64_t(channels * bytes_per_sample)) {
    return fail("picture too large to decode");
  }
  return {};
}

// Whether a decoder may take a shortcut that skips most of the full-size work, giving
// a picture that differs from full decoding plus box averaging by a fraction of a level
// on average (bounded by tests on photo-like pictures):
// - JPEG: libjpeg decodes at M/8 of the size, the smallest M that keeps both sides at
//   least twice the thumbnail; the box filter does the rest.
// - WebP without alpha, at least 4 times the thumbnail each way: libwebp's own
//   area-averaging rescaler works on the decoded planes, before colour conversion,
//   straight to the thumbnail size. With alpha too once the whole picture would pass
//   kWholePictureLimit; libwebp then averages colours weighted by their alpha.
enum class SourceDetail { reduced, full };

// stop_requested, when given, is read while a decode waits for memory and while a JPEG
// or PNG decodes (libjpeg's progress monitor runs for every row of every scan,
// libpng's row callback for every row), so a long decode gives up soon after a stop
// is asked for. libwebp decodes in one call with no such hook; its input is bounded
// by the size limits.
Result<Picture> decode_jpeg_thumbnail(std::FILE* file, SourceDetail detail = SourceDetail::reduced,
                                      const std::atomic<bool>* stop_requested = nullptr,
                                      DecodeMemoryBudget& budget = shared_decode_memory_budget());
Result<Picture> decode_png_thumbnail(std::FILE* file, const std::atomic<bool>* stop_requested = nullptr,
                                     DecodeMemoryBudget& budget = shared_decode_memory_budget());
Result<Picture> decode_webp_thumbnail(std::FILE* file, SourceDetail detail = SourceDetail::reduced,
                                      const std::atomic<bool>* stop_requested = nullptr,
                                      DecodeMemoryBudget& budget = shared_decode_memory_budget());

}  // namespace shelvora
