// The JPEG decoder may decode a large photo at M/8 of its size before averaging it
// down. That is only allowed because the thumbnail it gives stays close to the one a
// full decode gives; this test holds it to a bound on photo-like pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "app/jobs/thumbnails/decode.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace {

// Per channel, in 8-bit levels, before encoding.
constexpr double kMeanBound = 0.6;
constexpr int kPixelBound = 8;

TEST(JpegDetail, ReducedDecodeStaysCloseToFullDecode) {
  Sandbox sandbox;
  struct Case {
    std::uint32_t width, height;
    bool subsample;
    std::uint32_t seed;
  } cases[] = {
      {3000, 2000, true, 11},   // decoded at 1/8
      {1440, 1080, false, 12},  // 1/8 lands exactly on 180 x 135
      {1024, 768, true, 13},    // decoded at 2/8
      {640, 480, true, 14},     // decoded at 3/8
  };
  double worst_mean = 0;
  int worst_pixel = 0;
  for (const Case& c : cases) {
    const auto path = sandbox.dir() / ("photo-" + std::to_string(c.seed) + ".jpg");
    write_jpeg(path, photo_like_picture(c.width, c.height, c.seed), {.quality = 92, .subsample = c.subsample});
    const Result<Picture> reduced = decode_jpeg_thumbnail(path, JpegDetail::reduced);
    const Result<Picture> full = decode_jpeg_thumbnail(path, JpegDetail::full);
    ASSERT_TRUE(reduced && full);
    ASSERT_EQ(reduced->size, full->size);
    ASSERT_EQ(reduced->channels, full->channels);

    double total = 0;
    int largest = 0;
    for (std::size_t i = 0; i < full->samples.size(); ++i) {
      const int difference = std::abs(int(reduced->samples[i]) - int(full->samples[i]));
      total += difference;
      largest = std::max(largest, difference);
    }
    const double mean = total / double(full->samples.size());
    std::cout << "[ detail   ] " << c.width << "x" << c.height << (c.subsample ? " 4:2:0" : " 4:4:4")
              << ": mean " << mean << ", max " << largest << "\n";
    EXPECT_LE(mean, kMeanBound) << c.width << "x" << c.height;
    EXPECT_LE(largest, kPixelBound) << c.width << "x" << c.height;
    // A reduced decode that returned something unrelated would differ by tens of levels.
    worst_mean = std::max(worst_mean, mean);
    worst_pixel = std::max(worst_pixel, largest);
  }
  ::testing::Test::RecordProperty("worst_mean_difference", std::to_string(worst_mean));
  ::testing::Test::RecordProperty("worst_pixel_difference", std::to_string(worst_pixel));
}

}  // namespace
