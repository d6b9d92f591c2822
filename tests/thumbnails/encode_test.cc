// The thumbnail JPEG, decoded back and taken apart: baseline, JFIF, no chroma
// subsampling, quality 75 with the standard tables; and the conversions before it.

#include <algorithm>

#include <gtest/gtest.h>

#include "app/jobs/thumbnails/encode_jpeg.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace {

// The example tables of the JPEG standard, Annex K.1, in natural order.
const int kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  //
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,  //
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,  //
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
const int kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,  //
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Quality 75: every entry scaled to 50 percent, rounded, kept within 1..255.
std::vector<int> at_quality_75(const int (&table)[64]) {
  std::vector<int> scaled;
  // Adding 50 before the division rounds halves up: 16 gives 850 / 100 = 8, 11 gives 600 / 100 = 6
  // (5.5 before rounding) and 99 gives 50. The clamp does not bite for the two tables here, whose
  // scaled entries run from 5 to 61.
  for (int entry : table) scaled.push_back(std::clamp((entry * 50 + 50) / 100, 1, 255));
  return scaled;
}

// Code counts per length (BITS) of the standard Huffman tables, Annex K.3.
const std::vector<int> kDcLuminanceBits = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const std::vector<int> kDcChrominanceBits = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
// Entry i counts the codes of i + 1 bits. Each AC table adds up to 162 codes, 0x7d (125) of them
// 16 bits long here, and each DC table to 12.
const std::vector<int> kAcLuminanceBits = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const std::vector<int> kAcChrominanceBits = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};

// The caller must pass exactly one value per channel in pixel; nothing here compares its length
// with channels.
Picture picture_of(PictureSize size, int channels, int bits, std::vector<std::uint16_t> pixel) {
  Picture p{size, channels, bits, {}};
  for (std::size_t i = 0; i < std::size_t(size.width) * size.height; ++i) {
    p.samples.insert(p.samples.end(), pixel.begin(), pixel.end());
  }
  return p;
}

// Goes through a file because read_jpeg_facts takes a path. The file name is fixed, so a second
// call with the same sandbox replaces the first thumbnail.
JpegFacts encode_and_read(const Sandbox& sandbox, const Picture& picture) {
  const auto bytes = encode_thumbnail_jpeg(picture);
  EXPECT_TRUE(bytes);
  const auto path = sandbox.dir() / "thumbnail.jpg";
  write_bytes(path, std::string(bytes->begin(), bytes->end()));
  return read_jpeg_facts(path);
}

TEST(EncodeThumbnail, ColourPictureIsBaselineJfifAtQuality75WithoutSubsampling) {
  Sandbox sandbox;
  const JpegFacts facts = encode_and_read(sandbox, picture_of({180, 135}, 3, 8, {200, 120, 40}));
  EXPECT_EQ(facts.width, 180u);
  EXPECT_EQ(facts.height, 135u);
  EXPECT_EQ(facts.components, 3);
  EXPECT_TRUE(facts.ycbcr);
  EXPECT_TRUE(facts.jfif);
  EXPECT_TRUE(facts.baseline);
  EXPECT_FALSE(facts.progressive);
  EXPECT_FALSE(facts.arithmetic);
  // Equal factors for the three components mean that chroma is stored at full resolution; 4:2:0
  // would show {2, 2} for the first.
  EXPECT_EQ(facts.sampling, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}));
  // An ASSERT, because the next two lines index both tables and must not run if one is absent.
  ASSERT_EQ(facts.quant_tables.size(), 2u);
  EXPECT_EQ(facts.quant_tables[0], at_quality_75(kLuminance));
  EXPECT_EQ(facts.quant_tables[1], at_quality_75(kChrominance));
  // Equality also rules out optimised tables: those built for a picture of one flat colour would
  // hold only the few symbols it uses.
  EXPECT_EQ(facts.dc_huffman_bits, (std::vector<std::vector<int>>{kDcLuminanceBits, kDcChrominanceBits}));
  EXPECT_EQ(facts.ac_huffman_bits, (std::vector<std::vector<int>>{kAcLuminanceBits, kAcChrominanceBits}));
  // The colour comes back.
  const int colour[3] = {200, 120, 40};
  // Samples the pixel at column 90, row 67, near the middle. Two levels of slack cover the
  // rounding in the colour conversion and in quantisation.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(facts.pixels[(67 * 180 + 90) * 3 + c], colour[c], 2);
}

TEST(EncodeThumbnail, GreyPictureHasOneGreyComponent) {
  Sandbox sandbox;
  // One pixel wide is narrower than an 8 x 8 block, so the encoder has to pad every block across.
  const JpegFacts facts = encode_and_read(sandbox, picture_of({1, 180}, 1, 8, {77}));
  EXPECT_EQ(facts.width, 1u);
  EXPECT_EQ(facts.height, 180u);
  EXPECT_EQ(facts.components, 1);
  EXPECT_TRUE(facts.jfif);
  EXPECT_TRUE(facts.baseline);
  EXPECT_EQ(facts.sampling, (std::vector<std::pair<int, int>>{{1, 1}}));
  ASSERT_EQ(facts.quant_tables.size(), 1u);
  EXPECT_EQ(facts.quant_tables[0], at_quality_75(kLuminance));
  // With one column and one component, the index is simply the row.
  EXPECT_NEAR(facts.pixels[90], 77, 1);
}

// Sixteen-bit samples are expected to be divided by 257 and rounded, since 65535 / 257 = 255:
// 32768 gives 127.5 and a little, so 128, while 32640 gives 127.004, so 127, and 383 gives 1.49,
// so 1.
TEST(EncoderInput, DropsAlphaWithoutBlendingAndRoundsSixteenBits) {
  struct Case {
    const char* name;
    Picture picture;
    int channels;
    std::vector<std::uint8_t> pixel;
  } cases[] = {
      {"grey", picture_of({2, 2}, 1, 8, {9}), 1, {9}},
      {"grey + alpha", picture_of({2, 2}, 2, 8, {9, 0}), 1, {9}},
      {"rgb", picture_of({2, 2}, 3, 8, {1, 2, 3}), 3, {1, 2, 3}},
      // A fully transparent pixel keeps the colour it stores.
      {"rgba", picture_of({2, 2}, 4, 8, {250, 0, 5, 0}), 3, {250, 0, 5}},
      // 255 / 257 = 0.99 rounds to 1 (cutting the low byte would give 0).
      {"rgb 16", picture_of({2, 2}, 3, 16, {255, 32768, 65535}), 3, {1, 128, 255}},
      {"grey 16", picture_of({2, 2}, 1, 16, {65280}), 1, {254}},
      {"grey + alpha 16", picture_of({2, 2}, 2, 16, {383, 0}), 1, {1}},
      {"rgba 16", picture_of({2, 2}, 4, 16, {0, 32639, 32640, 0}), 3, {0, 127, 127}},
  };
  for (const Case& c : cases) {
    const EncoderInput input = to_encoder_input(c.picture);
    EXPECT_EQ(input.channels, c.channels) << c.name;
    // Four pixels per case. The check stops the test before the iterator arithmetic below could
    // step outside a shorter vector.
    ASSERT_EQ(input.samples.size(), 4u * c.channels) << c.name;
    // Compares the last pixel, which comes out right only if the conversion steps over the alpha
    // of the pixels before it.
    EXPECT_EQ(std::vector<std::uint8_t>(input.samples.end() - c.channels, input.samples.end()), c.pixel) << c.name;
  }
}

}  // namespace

}  // namespace shelvora
