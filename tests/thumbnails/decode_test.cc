// Reading real picture files into thumbnail-sized pictures: the decoder chosen by the
// file name, the layouts kept, and damaged or hostile files refused without harm.

#include "app/jobs/thumbnails/decode.h"

#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/jobs/thumbnails/scaled_picture.h"
#include "app/jobs/thumbnails/source_file.h"
#include "tests/support/odd_files.h"
#include "tests/support/sandbox.h"
#include "tests/support/system_texts.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace {

// The samples of the pixel at x, y.
std::vector<std::uint16_t> pixel(const Picture& p, std::uint32_t x, std::uint32_t y) {
  const auto* at = p.samples.data() + (std::size_t(y) * p.size.width + x) * p.channels;
  return {at, at + p.channels};
}

void expect_close(const std::vector<std::uint16_t>& got, const std::vector<std::uint16_t>& want, int tolerance,
                  const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

class DecodeTest : public ::testing::Test {
 protected:
  Sandbox sandbox;
  std::filesystem::path file(const std::string& name) { return sandbox.dir() / "pictures" / name; }
};

TEST_F(DecodeTest, ScalesEachFormatToTheThumbnailSize) {
  struct Case {
    std::string name;
    TestPicture picture;
    PictureSize expected;
  };
  const std::vector<std::uint16_t> orange = {200, 120, 40};
  std::vector<Case> cases = {
      {"photo.jpg", solid_picture(4000, 3000, orange), {180, 135}},
      {"wide.png", solid_picture(100, 50, orange), {180, 90}},
      {"strip.png", solid_picture(3, 1000, orange), {1, 180}},
      {"tall.webp", solid_picture(200, 300, orange), {120, 180}},
      {"UPPER.JPEG", solid_picture(360, 240, orange), {180, 120}},
      {"Mixed.WebP", solid_picture(90, 90, orange), {180, 180}},
  };
  for (const Case& c : cases) {
    const auto path = file(c.name);
    const std::string extension = path.extension().string();
    if (extension == ".png") write_png(path, c.picture);
    if (extension == ".jpg" || extension == ".JPEG") write_jpeg(path, c.picture);
    if (extension == ".webp" || extension == ".WebP") write_webp(path, c.picture);

    const Result<Picture> scaled = load_scaled_picture(path);
    ASSERT_TRUE(scaled) << c.name << ": " << scaled.error().text;
    EXPECT_EQ(scaled->size, c.expected) << c.name;
    EXPECT_EQ(scaled->channels, 3) << c.name;
    EXPECT_EQ(scaled->bits, 8) << c.name;
    // Red stays red: the channel order survives every decoder.
    expect_close(pixel(*scaled, c.expected.width / 2, c.expected.height / 2), orange, 4, c.name);
  }
}

TEST_F(DecodeTest, KeepsGreyAlphaAndSixteenBitLayouts) {
  struct Case {
    std::string name;
    TestPicture picture;
    int channels;
    int bits;
  };
  const std::vector<Case> cases = {
      {"grey.jpg", solid_picture(64, 64, {90}), 1, 8},
      {"grey.png", solid_picture(64, 64, {90}), 1, 8},
      {"grey-alpha.png", solid_picture(64, 64, {90, 128}), 2, 8},
      {"rgba.png", solid_picture(64, 64, {10, 20, 30, 0}), 4, 8},
      {"deep.png", solid_picture(64, 64, {65535, 255, 32768}, 16), 3, 16},
      {"deep-grey-alpha.png", solid_picture(64, 64, {1000, 65535}, 16), 2, 16},
      {"rgba.webp", solid_picture(64, 64, {10, 20, 30, 0}), 4, 8},
  };
  for (const Case& c : cases) {
    const auto path = file(c.name);
    if (path.extension() == ".png") write_png(path, c.picture);
    if (path.extension() == ".jpg") write_jpeg(path, c.picture);
    if (path.extension() == ".webp") write_webp(path, c.picture, /*lossless=*/true);
    const Result<Picture> scaled = load_scaled_picture(path);
    ASSERT_TRUE(scaled) << c.name << ": " << scaled.error().text;
    EXPECT_EQ(scaled->channels, c.channels) << c.name;
    EXPECT_EQ(scaled->bits, c.bits) << c.name;
    const std::vector<std::uint16_t> want(c.picture.samples.begin(), c.picture.samples.begin() + c.channels);
    // Fully transparent pixels keep the colour they store.
    expect_close(pixel(*scaled, 90, 90), want, c.name == "grey.jpg" ? 2 : 0, c.name);
  }
}

TEST_F(DecodeTest, InterlacedAndProgressiveFilesGiveTheSamePicture) {
  const TestPicture photo = photo_like_picture(640, 400, 3);
  write_png(file("plain.png"), photo);
  write_png(file("interlaced.png"), photo, /*interlaced=*/true);
  const auto plain = load_scaled_picture(file("plain.png"));
  const auto interlaced = load_scaled_picture(file("interlaced.png"));
  ASSERT_TRUE(plain && interlaced);
  EXPECT_EQ(plain->samples, interlaced->samples);

  write_jpeg(file("sequential.jpg"), photo, {.quality = 95});
  write_jpeg(file("progressive.jpg"), photo, {.quality = 95, .progressive = true});
  const auto sequential = load_scaled_picture(file("sequential.jpg"));
  const auto progressive = load_scaled_picture(file("progressive.jpg"));
  ASSERT_TRUE(sequential && progressive);
  EXPECT_EQ(progressive->size, (PictureSize{180, 113}));
  // The same coefficients, read in another order.
  EXPECT_EQ(sequential->samples, progressive->samples);
}

// An interlaced picture too large to gather whole is scaled pass by pass as its
// pixels arrive: the thumbnail is the plain file's, to within a level in a few samples
// (the even gradients here put many averages on exact halves, which the two sums,
// added up in other orders, may round either way).
TEST_F(DecodeTest, AGiantInterlacedPngGivesThePlainFilesThumbnail) {
  // 6000 x 4000 RGB, 72 MB decoded whole: smooth bands and hard-edged blocks.
  constexpr std::uint32_t kWidth = 6000, kHeight = 4000;
  const auto make_row = [](std::uint32_t y, std::uint8_t* row) {
    for (std::uint32_t x = 0; x < kWidth; ++x, row += 3) {
      row[0] = std::uint8_t(x * 255 / kWidth);
      row[1] = std::uint8_t((y / 7) * 3);
      row[2] = std::uint8_t(((x / 333) ^ (y / 251)) * 41);
    }
  };
  write_large_png(file("plain.png"), kWidth, kHeight, 3, false, make_row);
  write_large_png(file("interlaced.png"), kWidth, kHeight, 3, true, make_row);
  const auto plain = load_scaled_picture(file("plain.png"));
  const auto interlaced = load_scaled_picture(file("interlaced.png"));
  ASSERT_TRUE(plain && interlaced);
  ASSERT_EQ(interlaced->size, (PictureSize{180, 120}));
  ASSERT_EQ(interlaced->channels, 3);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < plain->samples.size(); ++i) {
    EXPECT_NEAR(interlaced->samples[i], plain->samples[i], 1) << i;
    differ += interlaced->samples[i] != plain->samples[i];
  }
  EXPECT_LE(differ, plain->samples.size() / 50);
}

// A large WebP with alpha is scaled inside libwebp rather than held whole, so it
// decodes in a budget that could not hold it whole; libwebp averages colours weighted
// by alpha, which stays close to the full decode where alpha is even.
TEST_F(DecodeTest, ALargeWebpWithAlphaIsScaledWithinItsMemory) {
  // 3400 x 2500 RGBA, 34 MB decoded whole; lossy, its alpha plane held twice: 17 MB.
  // Gradients and blocks: quick to make and to encode.
  TestPicture picture{3400, 2500, 4, 8, {}};
  picture.samples.reserve(std::size_t(picture.width) * picture.height * 4);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      picture.samples.insert(
          picture.samples.end(),
          {std::uint16_t(x * 255 / picture.width), std::uint16_t(y * 255 / picture.height),
           std::uint16_t(((x / 97) ^ (y / 89)) * 29 % 256), std::uint16_t(x < picture.width / 2 ? 255 : 160)});
    }
  }
  write_webp(file("large.webp"), picture);

  const auto decode = [&](SourceDetail detail, DecodeMemoryBudget& budget) {
    auto source = open_source_file(file("large.webp"));
    EXPECT_TRUE(source);
    return decode_webp_thumbnail(source->file.get(), detail, nullptr, budget);
  };
  DecodeMemoryBudget tight(40 << 20);
  DecodeMemoryBudget roomy(kDecodeMemoryLimit);
  const Result<Picture> scaled = decode(SourceDetail::reduced, tight);
  ASSERT_TRUE(scaled) << scaled.error().text;
  EXPECT_FALSE(decode(SourceDetail::full, tight));  // held whole it does not fit
  const Result<Picture> full = decode(SourceDetail::full, roomy);
  ASSERT_TRUE(full) << full.error().text;
  ASSERT_EQ(scaled->size, (PictureSize{180, 132}));
  ASSERT_EQ(scaled->size, full->size);
  ASSERT_EQ(scaled->channels, 4);
  double total = 0;
  for (std::size_t i = 0; i < full->samples.size(); ++i) {
    total += std::abs(int(scaled->samples[i]) - int(full->samples[i]));
  }
  EXPECT_LE(total / double(full->samples.size()), 0.75);
  expect_close(pixel(*scaled, 20, 60), pixel(*full, 20, 60), 3, "opaque side");
  expect_close(pixel(*scaled, 160, 60), pixel(*full, 160, 60), 3, "translucent side");
}

// Returns the bytes with the 16-bit big-endian value at offset replaced.
std::string with_u16(std::string bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value >> 8);
  bytes[offset + 1] = static_cast<char>(value & 0xFF);
  return bytes;
}

std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

TEST_F(DecodeTest, RefusesDamagedAndHostileFiles) {
  const TestPicture photo = photo_like_picture(320, 240, 5);
  write_jpeg(file("good.jpg"), photo);
  write_png(file("good.png"), photo);
  write_webp(file("good.webp"), photo);
  write_webp(file("tiny.webp"), solid_picture(1, 1, {1, 2, 3, 255}), /*lossless=*/true);
  const std::string jpeg = read_bytes(file("good.jpg"));
  const std::string png = read_bytes(file("good.png"));
  const std::string webp = read_bytes(file("good.webp"));

  // Where the JPEG's frame header stores its height and width.
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // A PNG declaring 100000 x 100000 pixels, its header checksum made right again.
  std::string huge_png = png;
  for (std::size_t at : {16u, 20u}) {
    huge_png[at] = 0;
    huge_png[at + 1] = char(0x01);
    huge_png[at + 2] = char(0x86);
    huge_png[at + 3] = char(0xA0);
  }
  const std::uint32_t crc = crc32_of(huge_png.substr(12, 17));
  for (int i = 0; i < 4; ++i) huge_png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  // A lossless WebP declaring 16384 x 16384 (14 bits each of width - 1, height - 1).
  std::string huge_webp = read_bytes(file("tiny.webp"));
  const std::size_t vp8l = huge_webp.find("VP8L");
  ASSERT_NE(vp8l, std::string::npos);
  huge_webp[vp8l + 9] = char(0xFF);
  huge_webp[vp8l + 10] = char(0xFF);
  huge_webp[vp8l + 11] = char(0xFF);
  huge_webp[vp8l + 12] = char((huge_webp[vp8l + 12] & 0xF0) | 0x0F);

  const std::pair<std::string, std::string> cases[] = {
      {"truncated.jpg", jpeg.substr(0, jpeg.size() * 6 / 10)},
      {"truncated.png", png.substr(0, png.size() * 6 / 10)},
      {"truncated.webp", webp.substr(0, webp.size() * 6 / 10)},
      {"jpeg-inside.png", jpeg},
      {"png-inside.jpg", png},
      {"png-inside.webp", png},
      {"empty.jpeg", ""},
      {"noise.jpg", std::string(5000, '\x5A')},
      {"huge.jpg", with_u16(with_u16(jpeg, sof + 5, 60000), sof + 7, 60000)},
      {"huge.png", huge_png},
      {"huge.webp", huge_webp},
      {"picture.gif", jpeg},
  };
  for (const auto& [name, bytes] : cases) {
    write_bytes(file(name), bytes);
    const Result<Picture> scaled = load_scaled_picture(file(name));
    EXPECT_FALSE(scaled) << name;
  }
  EXPECT_FALSE(load_scaled_picture(file("missing.png")));
  // Hundreds of progressive scans, each a pass over the whole picture, would stall
  // the job on a large picture; a handful is normal.
  write_jpeg(file("many-scans.jpg"), solid_picture(32, 32, {1, 2, 3}),
             {.subsample = false, .scan_per_coefficient = true});
  write_jpeg(file("few-scans.jpg"), solid_picture(32, 32, {1, 2, 3}), {.progressive = true});
  EXPECT_FALSE(load_scaled_picture(file("many-scans.jpg")));
  EXPECT_TRUE(load_scaled_picture(file("few-scans.jpg")));
  // The sound originals decode, so the failures above are the damage's doing.
  EXPECT_TRUE(load_scaled_picture(file("good.jpg")));
  EXPECT_TRUE(load_scaled_picture(file("good.png")));
  EXPECT_TRUE(load_scaled_picture(file("good.webp")));
}

// A pipe where a picture was would block a plain open for ever; a folder is no picture.
TEST_F(DecodeTest, OpensOnlyRegularFilesAndNeverWaits) {
  std::filesystem::create_directories(file("folder.jpg"));
  make_non_regular_file(file("pipe.png"));
  write_png(file("good.png"), solid_picture(8, 8, {1, 2, 3}));
  const std::pair<std::string, std::string> cases[] = {
      {"pipe.png", "not a regular file"},
      {"folder.jpg", "not a regular file"},
      {"missing.png", missing_file_text()},
      {std::string("good.png\0", 9), nul_in_path_text()},  // a NUL names no file
  };
  for (const auto& [name, text] : cases) {
    const auto opened = open_source_file(file(name));
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error().text, text) << name;
  }
}

// A decode sees a stop request while it runs (for every row), so a large picture does
// not hold up a stopped job; without a request the same files decode.
TEST_F(DecodeTest, AStopRequestEndsAJpegOrPngDecode) {
  write_jpeg(file("progressive.jpg"), photo_like_picture(1600, 1200, 3), {.progressive = true});
  write_png(file("interlaced.png"), photo_like_picture(400, 300, 4), true);
  write_png(file("plain.png"), photo_like_picture(400, 300, 5));
  for (const char* name : {"progressive.jpg", "interlaced.png", "plain.png"}) {
    for (const bool stop : {true, false}) {
      const std::atomic<bool> stop_requested{stop};
      auto source = open_source_file(file(name));
      ASSERT_TRUE(source) << name;
      const Result<Picture> scaled = load_scaled_picture(source->file.get(), file(name), &stop_requested);
      EXPECT_EQ(scaled.has_value(), !stop) << name;
      if (stop && !scaled) {
        EXPECT_EQ(scaled.error().text, "stopped") << name;
      }
    }
  }
}

TEST(DecodeMemoryLimit, RefusesPicturesAboveHalfAGibibyte) {
  EXPECT_TRUE(check_decode_size(16384, 8192, 4, 1));  // exactly 536,870,912 bytes
  EXPECT_FALSE(check_decode_size(16384, 8193, 4, 1));
  EXPECT_TRUE(check_decode_size(8192, 8192, 4, 2));
  EXPECT_FALSE(check_decode_size(8192, 8193, 4, 2));
  EXPECT_FALSE(check_decode_size(0xFFFFFFFF, 0xFFFFFFFF, 4, 2));  // no overflow
  EXPECT_FALSE(check_decode_size(0, 10, 3, 1));
}

}  // namespace

}  // namespace shelvora
