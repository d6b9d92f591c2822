#pragma once
// Scaling a picture to fit a square box. The source arrives one row at a time, top to
// bottom, so a decoder never has to hold the full-size picture.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "app/jobs/thumbnails/picture.h"

namespace shelvora {

inline constexpr std::uint32_t kThumbnailBox = 180;

// The size of a width x height picture scaled to fit inside box x box with its aspect
// ratio kept: each side times min(box / width, box / height), rounded half away from
// zero, at least 1. Small pictures grow until one side reaches the box.
PictureSize thumbnail_size(PictureSize source, std::uint32_t box = kThumbnailBox);

// Where one output sample along an axis takes its value from: `count` source samples
// starting at `first`, weighted by weights[offset .. offset + count) (they sum to 1).
struct AxisTaps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> offset;
  std::vector<float> weights;
};

// Taps for resampling `source` samples to `target` along one axis. Shrinking averages
// the source interval under each output sample (partial samples count by their
// covered fraction); enlarging interpolates linearly between the two nearest source
// samples, pixel centres aligned; equal sizes copy.
AxisTaps axis_taps(std::uint32_t source, std::uint32_t target);

// Scales a picture of `channels` channels and 8- or 16-bit samples from `source` to
// `target`, keeping the channel layout and depth. Push exactly source.height rows of
// source.width * channels samples, then take the result. Memory: a few rows of the
// source width as floats (more only while enlarging, bounded by the target height).
class RowScaler {
 public:
  RowScaler(PictureSize source, PictureSize target, int channels, int bits);

  void push_row(std::span<const std::uint8_t> row);
  void push_row(std::span<const std::uint16_t> row);

  // True once every source row was pushed.
  bool complete() const { return rows_pushed_ == source_.height; }
  // The scaled picture; call once, after complete().
  Picture take();

  // Bytes a scaler of these sizes holds at most (its rows of sums, taps and result),
  // for the decoders' memory budget.
  static std::uint64_t memory_bytes(PictureSize source, PictureSize target, int channels);

 private:
  struct OpenRow {
    std::uint32_t y;
    std::vector<float> sums;  // source width * channels
  };
  template <class Sample>
  void push(std::span<const Sample> row);
  void emit_row(const OpenRow& open);

  PictureSize source_;
  int channels_;
  AxisTaps columns_;
  AxisTaps rows_;
  std::uint32_t rows_pushed_ = 0;
  std::uint32_t next_output_row_ = 0;  // the next output row to open
  std::deque<OpenRow> open_rows_;      // output rows still gathering source rows, top first
  std::vector<std::vector<float>> spare_;
  Picture result_;
};

}  // namespace shelvora
