// Writes COUNT photo-like JPEG pictures of WIDTH x HEIGHT into FOLDER, named
// result_000.jpg and on, for the results-paint benchmark. The size of the
// pictures sets how much detail, and so how many bytes, their thumbnails keep:
// small ones keep their grain (larger thumbnails), large ones are smoothed.
// Files that already exist are kept.
//
// Usage: shelvora-bench-result-pictures FOLDER [COUNT [WIDTH HEIGHT]]   (defaults 300, 1200 x 900)

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/thumbnails/picture_files.h"

using namespace shelvora;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [COUNT [WIDTH HEIGHT]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 300;
  const auto width = static_cast<std::uint32_t>(argc > 4 ? std::atoi(argv[3]) : 1200);
  const auto height = static_cast<std::uint32_t>(argc > 4 ? std::atoi(argv[4]) : 900);
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "result_%03d.jpg", i);
    const auto path = folder / name;
    if (std::filesystem::exists(path)) continue;
    write_jpeg(path, photo_like_picture(width, height, 7000 + static_cast<std::uint32_t>(i)), {.quality = 90});
  }
  std::printf("%d pictures of %u x %u in %s\n", count, width, height, folder.c_str());
  return 0;
}
