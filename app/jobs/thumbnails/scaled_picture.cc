/*
 * Picks a decoder by comparing the name's extension and gives it the caller's open stream. The
 * path overload opens the file first, then goes through the stream overload with no stop flag and
 * the shared budget, so both make the same choice.
 */
#include "app/jobs/thumbnails/scaled_picture.h"

#include <algorithm>
#include <string>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/source_file.h"
#include "base/path_text.h"

namespace shelvora {

Result<Picture> load_scaled_picture(std::FILE* file, const std::filesystem::path& name,
                                    const std::atomic<bool>* stop_requested, DecodeMemoryBudget& budget) {
  std::string extension = utf8_from_path(name.extension());
  // Only A to Z change, whatever the locale, and UTF-8 bytes above 127 pass through: ".JpEg"
  // becomes ".jpeg".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  if (extension == ".png") return decode_png_thumbnail(file, stop_requested, budget);
  if (extension == ".jpg" || extension == ".jpeg") {
    return decode_jpeg_thumbnail(file, SourceDetail::reduced, stop_requested, budget);
  }
  if (extension == ".webp") return decode_webp_thumbnail(file, SourceDetail::reduced, stop_requested, budget);
  return fail("not a PNG, JPEG or WebP file name");
}

Result<Picture> load_scaled_picture(const std::filesystem::path& path) {
  auto source = open_source_file(path);
  if (!source) return std::unexpected(source.error());
  // source owns the stream and must stay in scope until decoding returns.
  return load_scaled_picture(source->file.get(), path);
}

}  // namespace shelvora
