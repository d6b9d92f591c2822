#pragma once
// Encoding a scaled picture as the thumbnail JPEG.

#include <cstdint>
#include <vector>

#include "app/jobs/thumbnails/picture.h"
#include "base/error.h"

namespace shelvora {

// What the encoder takes: 8-bit grey (1 channel) or 8-bit RGB (3 channels).
struct EncoderInput {
  PictureSize size;
  int channels = 0;
  std::vector<std::uint8_t> samples;
};

// Grey and RGB stay; grey + alpha becomes grey and RGBA becomes RGB, the alpha simply
// dropped (colours are not blended with any background); 16-bit samples are rounded
// to the nearest 8-bit value.
EncoderInput to_encoder_input(const Picture& picture);

// A baseline sequential JPEG with a JFIF header: quality 75 with the standard
// (Annex K) quantisation and Huffman tables, every component sampled 1 x 1; YCbCr for
// colour pictures, one grey component for grey ones.
Result<std::vector<std::uint8_t>> encode_thumbnail_jpeg(const Picture& picture);

}  // namespace shelvora
