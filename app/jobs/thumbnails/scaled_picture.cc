#include "app/jobs/thumbnails/scaled_picture.h"

#include <algorithm>
#include <string>

#include "app/jobs/thumbnails/decode.h"

namespace shelvora {

Result<Picture> load_scaled_picture(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  if (extension == ".png") return decode_png_thumbnail(path);
  if (extension == ".jpg" || extension == ".jpeg") return decode_jpeg_thumbnail(path);
  if (extension == ".webp") return decode_webp_thumbnail(path);
  return fail("not a PNG, JPEG or WebP file name");
}

}  // namespace shelvora
