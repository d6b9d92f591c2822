#pragma once
// A picture held in memory: rows top to bottom, channels interleaved per pixel.
// Only scaled pictures (at most 180 x 180) are kept in this form; full-size sources
// stream through the scaler row by row.

#include <cstdint>
#include <vector>

namespace shelvora {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

struct Picture {
  PictureSize size;
  int channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  int bits = 8;      // 8 or 16: the range of each sample
  // width x height x channels samples; 8-bit pictures use 0..255 only.
  std::vector<std::uint16_t> samples;
};

}  // namespace shelvora
