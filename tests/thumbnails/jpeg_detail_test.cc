// The JPEG decoder may decode a large photo at M/8 of its size before averaging it
// down. That is only allowed because the thumbnail it gives stays close to the one a
// full decode gives; this test holds it to a bound on photo-like pictures.

#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "app/jobs/thumbnails/decode.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace {

// Per channel, in 8-bit levels, before encoding: the mean difference, the largest
// one, and the share of samples more than 5 levels apart.
constexpr double kMeanBound = 0.75;
constexpr int kLargestBound = 32;
constexpr double kOverFiveBound = 0.01;

TEST(JpegDetail, ReducedDecodeStaysCloseToFullDecode) {
  Sandbox sandbox;
  struct Case {
    std::uint32_t width, height;
    bool subsample;
    std::uint32_t seed;
  } cases[] = {
      {4000, 3000, true, 11},   // decoded at 1/8
      {3000, 2000, true, 12},   // 1/8, barely two blocks per output pixel
      {2000, 1500, true, 13},   // 2/8
      {1440, 1080, false, 14},  // 2/8
      {1024, 768, true, 15},    // 3/8
      {640, 480, true, 16},     // 5/8
  };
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
    std::size_t over_five = 0;
    for (std::size_t i = 0; i < full->samples.size(); ++i) {
      const int difference = std::abs(int(reduced->samples[i]) - int(full->samples[i]));
      total += difference;
      largest = std::max(largest, difference);
      over_five += difference > 5;
    }
    const double mean = total / double(full->samples.size());
    const double share = double(over_five) / double(full->samples.size());
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.subsample ? " 4:2:0" : " 4:4:4");
    std::cout << "[ detail   ] " << name << ": mean " << mean << ", largest " << largest << ", over 5: " << share * 100
              << " %\n";
    EXPECT_LE(mean, kMeanBound) << name;
    EXPECT_LE(largest, kLargestBound) << name;
    EXPECT_LE(share, kOverFiveBound) << name;
  }
}

}  // namespace
