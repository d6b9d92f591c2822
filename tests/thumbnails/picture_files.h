#pragma once
// Real picture files for the thumbnail tests, written with the same libraries the
// program reads them with, and a reader that takes a thumbnail JPEG apart again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shelvora {

// Samples of a picture to write: interleaved, 8-bit values in 0..255 or 16-bit values.
struct TestPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 3;
  int bits = 8;
  std::vector<std::uint16_t> samples;
};

// Every pixel set to the same samples (one value per channel).
TestPicture solid_picture(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t> pixel, int bits = 8);

// Something like a camera photo: smooth light gradients, objects with hard edges,
// fine texture and sensor noise. Deterministic for a seed; 8-bit RGB.
TestPicture photo_like_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

struct JpegOptions {
  int quality = 90;
  bool subsample = true;  // 4:2:0 chroma, as cameras store it
  bool progressive = false;
  // Progressive in 1 + components x 63 x 3 scans: every AC coefficient of every
  // component on its own, in three passes of precision (a hostile file's trick).
  bool scan_per_coefficient = false;
};

void write_png(const std::filesystem::path& path, const TestPicture& picture, bool interlaced = false);
// An 8-bit PNG too large to hold in memory: make_row(y, row) fills row y's
// width x channels samples. Rows that repeat make a file of a few hundred kilobytes.
void write_large_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, int channels,
                     bool interlaced, const std::function<void(std::uint32_t, std::uint8_t*)>& make_row);
void write_jpeg(const std::filesystem::path& path, const TestPicture& picture, JpegOptions options = {});
void write_webp(const std::filesystem::path& path, const TestPicture& picture, bool lossless = false);

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// What a JPEG file says about itself, read with libjpeg and a walk over its markers.
struct JpegFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  bool ycbcr = false;
  bool jfif = false;      // JFIF APP0 segment right after the start marker
  bool baseline = false;  // SOF0 frame
  bool progressive = false;
  bool arithmetic = false;
  std::vector<std::pair<int, int>> sampling;      // h, v per component
  std::vector<std::vector<int>> quant_tables;     // tables 0 and 1 in natural order, as present
  std::vector<std::vector<int>> dc_huffman_bits;  // BITS[1..16] of each DC table present
  std::vector<std::vector<int>> ac_huffman_bits;
  std::vector<std::uint8_t> pixels;  // decoded, components interleaved
};

JpegFacts read_jpeg_facts(const std::filesystem::path& path);

}  // namespace shelvora
