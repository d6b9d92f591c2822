#pragma once
// Scaling a picture whose pixels arrive out of order: an interlaced file hands them
// over in passes, each a run of pixels first, first + step, ... along one row. Every
// pixel is added at once to the output pixels it feeds, so only the output-sized
// sums are held, never the source.

#include <cstdint>
#include <span>
#include <vector>

#include "app/jobs/thumbnails/picture.h"
#include "app/jobs/thumbnails/resample.h"

namespace shelvora {

// The same filter as RowScaler (axis_taps each way), summed in double precision so
// that the order the pixels come in changes no result by more than rounding: the
// picture is RowScaler's to within one level, in a few samples at most. Add every
// source pixel exactly once, then take the result.
class PassScaler {
 public:
  PassScaler(PictureSize source, PictureSize target, int channels, int bits);

  // `pixels` holds the run's pixels, `channels` samples each, of row y.
  void add_run(std::uint32_t y, std::uint32_t first, std::uint32_t step, std::span<const std::uint8_t> pixels);
  void add_run(std::uint32_t y, std::uint32_t first, std::uint32_t step, std::span<const std::uint16_t> pixels);

  Picture take();

  // Bytes held for a picture of these sizes (the sums and the tap tables), for the
  // decoders' memory budget.
  static std::uint64_t memory_bytes(PictureSize source, PictureSize target, int channels);

 private:
  // For each source index, the output indices it feeds and with what weight:
  // entries [start[i], start[i + 1]).
  struct Feeds {
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> output;
    std::vector<double> weight;
  };
  static Feeds feeds_of(const AxisTaps& taps, std::uint32_t source);
  template <class Sample>
  void add(std::uint32_t y, std::uint32_t first, std::uint32_t step, std::span<const Sample> pixels);

  PictureSize target_;
  int channels_;
  int bits_;
  Feeds columns_;
  Feeds rows_;
  std::vector<double> sums_;  // target width x height x channels
  std::vector<double> run_;   // one output row: the current run scaled across
};

}  // namespace shelvora
