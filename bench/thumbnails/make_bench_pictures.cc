// Writes the benchmark's picture sets into a folder:
//   jpeg/  camera-like photos, 4000 x 3000, 4:2:0, quality 95 (about 3.4 MB each)
//   png/   photo-like pictures, 2000 x 1500, RGB
//   webp/  the same kind of pictures, 2000 x 1500, lossy
//   mixed/ 1600 x 1200 photos, every other one a JPEG (quality 90, 4:2:0), the rest PNG
//   giant/ interlaced PNGs of 11580 x 11580 RGBA (511 MiB decoded whole, each just
//          under the per-picture limit) of bands and blocks, about 4 MB each
// Files that already exist are kept, so a second call only fills gaps.
//
// Usage: shelvora-bench-pictures FOLDER [PHOTOS [OTHERS [MIXED [GIANT]]]]   (defaults 100, 50,
// 200, 0; 0 leaves a set out)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/thumbnails/picture_files.h"

using namespace shelvora;

namespace {

std::string numbered(const char* stem, int i, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%03d.%s", stem, i, extension);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [PHOTOS [OTHERS [MIXED [GIANT]]]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int photos = argc > 2 ? std::atoi(argv[2]) : 100;
  const int others = argc > 3 ? std::atoi(argv[3]) : 50;
  const int mixed = argc > 4 ? std::atoi(argv[4]) : 200;
  const int giant = argc > 5 ? std::atoi(argv[5]) : 0;

  for (int i = 0; i < photos; ++i) {
    const auto path = folder / "jpeg" / numbered("photo", i, "jpg");
    if (std::filesystem::exists(path)) continue;
    write_jpeg(path, photo_like_picture(4000, 3000, 1000 + i), {.quality = 95, .subsample = true});
    std::printf("%s %ju bytes\n", path.c_str(), std::filesystem::file_size(path));
  }
  for (int i = 0; i < others; ++i) {
    const auto png = folder / "png" / numbered("picture", i, "png");
    const auto webp = folder / "webp" / numbered("picture", i, "webp");
    if (std::filesystem::exists(png) && std::filesystem::exists(webp)) continue;
    const TestPicture picture = photo_like_picture(2000, 1500, 5000 + i);
    write_png(png, picture);
    write_webp(webp, picture);
    std::printf("%s, %s\n", png.c_str(), webp.c_str());
  }
  for (int i = 0; i < mixed; ++i) {
    const bool jpeg = i % 2 == 0;
    const auto path = folder / "mixed" / numbered("mixed", i, jpeg ? "jpg" : "png");
    if (std::filesystem::exists(path)) continue;
    const TestPicture picture = photo_like_picture(1600, 1200, 9000 + i);
    if (jpeg) {
      write_jpeg(path, picture, {.quality = 90, .subsample = true});
    } else {
      write_png(path, picture);
    }
    std::printf("%s %ju bytes\n", path.c_str(), std::filesystem::file_size(path));
  }
  for (int i = 0; i < giant; ++i) {
    const auto path = folder / "giant" / numbered("giant", i, "png");
    if (std::filesystem::exists(path)) continue;
    constexpr std::uint32_t kSide = 11580;
    const int shift = 5 + i % 3;
    write_large_png(path, kSide, kSide, 4, /*interlaced=*/true, [&](std::uint32_t y, std::uint8_t* row) {
      for (std::uint32_t x = 0; x < kSide; ++x, row += 4) {
        row[0] = static_cast<std::uint8_t>((x >> shift) + 40 * i);
        row[1] = static_cast<std::uint8_t>(y >> shift);
        row[2] = static_cast<std::uint8_t>(((x >> 10) ^ (y >> 10)) * (37 + 2 * i));
        row[3] = static_cast<std::uint8_t>(255 - (((x + y) >> 9) & 127));
      }
    });
    std::printf("%s %ju bytes\n", path.c_str(), std::filesystem::file_size(path));
  }
  return 0;
}
