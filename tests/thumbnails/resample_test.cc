// The thumbnail size rule and the scaler: box averaging when shrinking, interpolation
// when enlarging, channel layout and depth kept.

#include "app/jobs/thumbnails/resample.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace shelvora {

namespace {

struct SizeCase {
  PictureSize source;
  PictureSize expected;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c) {
  return out << c.source.width << "x" << c.source.height << " -> " << c.expected.width << "x" << c.expected.height;
}

TEST(ThumbnailSize, FitsTheBoxWithTheAspectRatioKept) {
  const SizeCase cases[] = {
      {{4000, 3000}, {180, 135}}, {{3000, 4000}, {135, 180}},
      {{100, 50}, {180, 90}},  // small pictures grow until one side is 180
      {{1, 1}, {180, 180}},       {{180, 180}, {180, 180}},
      {{3, 1000}, {1, 180}},     // 0.54 rounds to 1
      {{1, 10000}, {1, 180}},    // 0.018 would round to 0: at least 1
      {{1000, 333}, {180, 60}},  // 59.94
      {{360, 5}, {180, 3}},      // exactly 2.5: halves go away from zero
      {{720, 10}, {180, 3}},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(thumbnail_size(c.source), c.expected) << c;
}

Picture scale(PictureSize source, PictureSize target, int channels, const std::vector<std::uint8_t>& samples) {
  RowScaler scaler(source, target, channels, 8);
  const std::size_t stride = std::size_t(source.width) * channels;
  for (std::uint32_t y = 0; y < source.height; ++y) {
    scaler.push_row(std::span<const std::uint8_t>(samples.data() + stride * y, stride));
  }
  EXPECT_TRUE(scaler.complete());
  return scaler.take();
}

std::vector<std::uint16_t> values(const Picture& p) { return p.samples; }

TEST(RowScaler, HandComputedCases) {
  struct Case {
    const char* name;
    PictureSize source, target;
    std::vector<std::uint8_t> in;
    std::vector<std::uint16_t> expected;
  } cases[] = {
      // 2 x 2 blocks averaged.
      {"halving", {4, 2}, {2, 1}, {10, 20, 30, 40, 50, 60, 70, 80}, {35, 55}},
      // Three samples into two: the middle one is split half and half.
      // (0 + 0.5 * 90) / 1.5 = 30 and (0.5 * 90 + 180) / 1.5 = 150.
      {"fractional cover", {3, 1}, {2, 1}, {0, 90, 180}, {30, 150}},
      // Centres at -0.25, 0.25, 0.75, 1.25 of the source: edges held, inside interpolated.
      {"enlarging across", {2, 1}, {4, 1}, {0, 100}, {0, 25, 75, 100}},
      {"enlarging down", {1, 2}, {1, 4}, {0, 200}, {0, 50, 150, 200}},
      {"same size copies", {3, 1}, {3, 1}, {7, 8, 9}, {7, 8, 9}},
      // 1.5 rounds up.
      {"rounding", {2, 1}, {1, 1}, {1, 2}, {2}},
      // One axis shrinks while the other stays.
      {"one axis", {4, 1}, {1, 1}, {0, 0, 0, 255}, {64}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(values(scale(c.source, c.target, 1, c.in)), c.expected) << c.name;
  }
}

TEST(RowScaler, KeepsChannelLayoutAndSixteenBitDepth) {
  RowScaler scaler({2, 2}, {1, 1}, 4, 16);
  const std::vector<std::uint16_t> top = {0, 1000, 65535, 0, 2, 3000, 65535, 65535};
  const std::vector<std::uint16_t> bottom = {4, 5000, 65535, 0, 6, 7000, 65535, 65535};
  scaler.push_row(std::span<const std::uint16_t>(top));
  scaler.push_row(std::span<const std::uint16_t>(bottom));
  const Picture p = scaler.take();
  EXPECT_EQ(p.channels, 4);
  EXPECT_EQ(p.bits, 16);
  EXPECT_EQ(p.samples, (std::vector<std::uint16_t>{3, 4000, 65535, 32768}));
}

// The separable taps against the definition: each output pixel is the area-weighted
// mean of the source pixels under its footprint, computed here in two dimensions.
TEST(RowScaler, ShrinkingMatchesAreaAverageOfTheFootprint) {
  const PictureSize source{37, 23}, target{11, 7};
  const int channels = 3;
  std::mt19937 random(7);
  std::vector<std::uint8_t> in(std::size_t(source.width) * source.height * channels);
  for (auto& v : in) v = static_cast<std::uint8_t>(random());
  const Picture p = scale(source, target, channels, in);

  const double sx = double(source.width) / target.width, sy = double(source.height) / target.height;
  for (std::uint32_t y = 0; y < target.height; ++y) {
    for (std::uint32_t x = 0; x < target.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        double sum = 0;
        for (std::uint32_t j = 0; j < source.height; ++j) {
          const double h = std::max(0.0, std::min((y + 1) * sy, j + 1.0) - std::max(y * sy, double(j)));
          for (std::uint32_t i = 0; i < source.width; ++i) {
            const double w = std::max(0.0, std::min((x + 1) * sx, i + 1.0) - std::max(x * sx, double(i)));
            sum += w * h * in[(std::size_t(j) * source.width + i) * channels + c];
          }
        }
        const double expected = sum / (sx * sy);
        const double got = p.samples[(std::size_t(y) * target.width + x) * channels + c];
        EXPECT_NEAR(got, expected, 0.5 + 1e-3) << "at " << x << "," << y << " channel " << c;
      }
    }
  }
}

TEST(AxisTaps, WeightsSumToOneAndStayInRange) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{4000, 180}, {3, 1}, {1000, 180}, {7, 180}, {181, 180}};
  for (auto [source, target] : cases) {
    const AxisTaps taps = axis_taps(source, target);
    ASSERT_EQ(taps.first.size(), target);
    for (std::uint32_t i = 0; i < target; ++i) {
      double sum = 0;
      for (std::uint32_t t = 0; t < taps.count[i]; ++t) sum += taps.weights[taps.offset[i] + t];
      EXPECT_NEAR(sum, 1.0, 1e-5) << source << "->" << target << " at " << i;
      EXPECT_LE(taps.first[i] + taps.count[i], source) << source << "->" << target << " at " << i;
      if (i > 0) {
        EXPECT_GE(taps.first[i], taps.first[i - 1]);
      }
    }
  }
}

}  // namespace

}  // namespace shelvora
