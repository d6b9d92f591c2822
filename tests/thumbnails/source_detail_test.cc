// The JPEG and WebP decoders may skip most of the full-size work for a picture that
// shrinks (see SourceDetail). That is only allowed because the thumbnail stays close
// to the one a full decode plus box averaging gives; these tests hold the shortcuts to
// a bound on photo-like pictures.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/source_file.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace {

// Per channel, in 8-bit levels, before encoding: the mean difference, the largest
// one, and the share of samples more than 5 levels apart.
constexpr double kMeanBound = 0.75;
constexpr int kLargestBound = 32;
constexpr double kOverFiveBound = 0.01;

struct PhotoCase {
  std::uint32_t width, height;
  std::uint32_t seed;
  const char* note;
};

using Decoder = std::function<Result<Picture>(std::FILE*, SourceDetail)>;

void expect_close_to_full_decode(const std::filesystem::path& path, const Decoder& decode, const std::string& name) {
  auto decode_file = [&](SourceDetail detail) -> Result<Picture> {
    auto source = open_source_file(path);
    if (!source) return std::unexpected(source.error());
    return decode(source->file.get(), detail);
  };
  const Result<Picture> reduced = decode_file(SourceDetail::reduced);
  const Result<Picture> full = decode_file(SourceDetail::full);
  ASSERT_TRUE(reduced && full) << name;
  ASSERT_EQ(reduced->size, full->size) << name;
  ASSERT_EQ(reduced->channels, full->channels) << name;

  double total = 0;
  int largest = 0;
  std::size_t over_five = 0;
  for (std::size_t i = 0; i < full->samples.size(); ++i) {
    const int difference = std::abs(int(reduced->samples[i]) - int(full->samples[i]));
    total += difference;
    largest = std::max(largest, difference);
    over_five += difference > 5;
  }
  const double mean = total / double(full->samples.size());
  const double share = double(over_five) / double(full->samples.size());
  std::cout << "[ detail   ] " << name << ": mean " << mean << ", largest " << largest << ", over 5: " << share * 100
            << " %\n";
  EXPECT_LE(mean, kMeanBound) << name;
  EXPECT_LE(largest, kLargestBound) << name;
  EXPECT_LE(share, kOverFiveBound) << name;
}

std::string name_of(const PhotoCase& c, const char* kind) {
  return std::string(kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.note;
}

TEST(SourceDetail, ReducedJpegDecodeStaysCloseToFullDecode) {
  Sandbox sandbox;
  const PhotoCase cases[] = {
      {4000, 3000, 11, "4:2:0, at 1/8"}, {3000, 2000, 12, "4:2:0, at 1/8, barely two blocks per output pixel"},
      {2000, 1500, 13, "4:2:0, at 2/8"}, {1440, 1080, 14, "4:4:4, at 2/8"},
      {1024, 768, 15, "4:2:0, at 3/8"},  {640, 480, 16, "4:2:0, at 5/8"},
  };
  for (const PhotoCase& c : cases) {
    const auto path = sandbox.dir() / ("photo-" + std::to_string(c.seed) + ".jpg");
    const bool subsample = std::string(c.note).starts_with("4:2:0");
    write_jpeg(path, photo_like_picture(c.width, c.height, c.seed), {.quality = 92, .subsample = subsample});
    expect_close_to_full_decode(
        path, [](std::FILE* file, SourceDetail detail) { return decode_jpeg_thumbnail(file, detail); },
        name_of(c, "JPEG"));
  }
}

TEST(SourceDetail, ScaledWebpDecodeStaysCloseToFullDecode) {
  Sandbox sandbox;
  const PhotoCase cases[] = {
      {2000, 1500, 21, "lossy"},
      {1024, 768, 22, "lossy"},
      {720, 540, 23, "lossy"},  // exactly 4 times the thumbnail
      {1200, 900, 24, "lossless"},
  };
  for (const PhotoCase& c : cases) {
    const auto path = sandbox.dir() / ("photo-" + std::to_string(c.seed) + ".webp");
    write_webp(path, photo_like_picture(c.width, c.height, c.seed), std::string(c.note) == "lossless");
    expect_close_to_full_decode(
        path, [](std::FILE* file, SourceDetail detail) { return decode_webp_thumbnail(file, detail); },
        name_of(c, "WebP"));
  }
}

}  // namespace

}  // namespace shelvora
