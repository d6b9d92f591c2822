/*
 * Works out thumbnail sizes, builds the filter weights for one axis, and scales pictures whose
 * rows arrive top to bottom. axis_taps gives a box filter when shrinking and linear interpolation
 * when enlarging. RowScaler uses it once per axis: push() adds each source row into the output
 * rows open at that moment, and emit_row() scales a finished one across and writes its samples.
 * take() hands over the picture after the last row.
 */
#include "app/jobs/thumbnails/resample.h"

#include <algorithm>
#include <cmath>

namespace shelvora {

// Fits the picture into a box by box square, keeping its proportions and enlarging small ones too.
// With a box of 180, 4000 x 3000 gives 180 x 135 and 90 x 60 gives 180 x 120. A side that would
// round to nothing stays 1: 1000 x 2 gives 180 x 1.
PictureSize thumbnail_size(PictureSize source, std::uint32_t box) {
  if (source.width == 0 || source.height == 0) return {};
  const double ratio = std::min(double(box) / source.width, double(box) / source.height);
  auto side = [ratio](std::uint32_t length) {
    const double scaled = std::round(length * ratio);  // halves away from zero
    return scaled < 1.0 ? std::uint32_t{1} : static_cast<std::uint32_t>(scaled);
  };
  return {side(source.width), side(source.height)};
}

// Output i reads count[i] consecutive source samples from first[i], with weights starting at
// offset[i] in one flat array. Shrinking 5 to 2, the step is 2.5: output 0 weighs samples 0 to 2
// by 0.4, 0.4, 0.2 and output 1 weighs samples 2 to 4 by 0.2, 0.4, 0.4.
AxisTaps axis_taps(std::uint32_t source, std::uint32_t target) {
  AxisTaps taps;
  taps.first.reserve(target);
  taps.count.reserve(target);
  taps.offset.reserve(target);
  auto add = [&taps](std::uint32_t first, std::initializer_list<double> weights) {
    taps.first.push_back(first);
    taps.count.push_back(static_cast<std::uint32_t>(weights.size()));
    taps.offset.push_back(static_cast<std::uint32_t>(taps.weights.size()));
    for (double w : weights) taps.weights.push_back(static_cast<float>(w));
  };

  if (target < source) {
    // Each output sample covers [i * step, (i + 1) * step) of the source.
    const double step = double(source) / target;
    for (std::uint32_t i = 0; i < target; ++i) {
      const double lo = i * step;
      // The last output ends exactly at the source's end, whatever rounding the multiplication
      // would bring.
      const double hi = i + 1 == target ? double(source) : (i + 1) * step;
      auto j = static_cast<std::uint32_t>(lo);
      const auto end = std::min(source, static_cast<std::uint32_t>(std::ceil(hi)));
      // A sliver left over from rounding at an exact boundary is not a contributor.
      if (std::min(hi, j + 1.0) - lo < 1e-9 && j + 1 < end) ++j;
      taps.first.push_back(j);
      taps.offset.push_back(static_cast<std::uint32_t>(taps.weights.size()));
      std::uint32_t count = 0;
      for (; j < end; ++j) {
        const double covered = std::min(hi, j + 1.0) - std::max(lo, double(j));
        if (covered < 1e-9) break;
        taps.weights.push_back(static_cast<float>(covered / (hi - lo)));
        ++count;
      }
      taps.count.push_back(count);
    }
  } else if (target == source) {
    for (std::uint32_t i = 0; i < target; ++i) add(i, {1.0});
  } else {
    // Enlarging: every output sample lies within one source sample; interpolate
    // between the nearest two, centres aligned, edges held.
    const double step = double(source) / target;
    for (std::uint32_t i = 0; i < target; ++i) {
      // Enlarging 2 to 4, output 1 lies at 1.5 * 0.5 - 0.5 = 0.25 and mixes samples 0 and 1 by
      // 0.75 and 0.25; output 0 lies at -0.25 and takes sample 0 alone.
      const double at = (i + 0.5) * step - 0.5;
      if (at <= 0.0) {
        add(0, {1.0});
      } else if (at >= source - 1.0) {
        add(source - 1, {1.0});
      } else {
        // Here at is below source - 1, so sample j + 1 exists.
        const auto j = static_cast<std::uint32_t>(at);
        const double fraction = at - j;
        if (fraction < 1e-9) {
          add(j, {1.0});
        } else {
          add(j, {1.0 - fraction, fraction});
        }
      }
    }
  }
  return taps;
}

RowScaler::RowScaler(PictureSize source, PictureSize target, int channels, int bits)
    : source_(source),
      channels_(channels),
      columns_(axis_taps(source.width, target.width)),
      rows_(axis_taps(source.height, target.height)) {
  result_.size = target;
  result_.channels = channels;
  result_.bits = bits;
  result_.samples.assign(std::size_t(target.width) * target.height * channels, 0);
}

// An estimate in bytes of the open float rows, the taps and the result. Enlarging a height of 10
// to 180 counts 18 + 3 = 21 open rows.
std::uint64_t RowScaler::memory_bytes(PictureSize source, PictureSize target, int channels) {
  // Shrinking keeps two or three output rows open at once; enlarging keeps open every
  // output row that a source row feeds.
  const std::uint64_t open_rows = target.height / std::max<std::uint32_t>(source.height, 1) + 3;
  const std::uint64_t taps = 3 * (std::uint64_t(target.width) + target.height) * 16;
  return open_rows * source.width * channels * sizeof(float) + taps +
         std::uint64_t(target.width) * target.height * channels * sizeof(std::uint16_t);
}

void RowScaler::push_row(std::span<const std::uint8_t> row) { push(row); }
void RowScaler::push_row(std::span<const std::uint16_t> row) { push(row); }

template <class Sample>
void RowScaler::push(std::span<const Sample> row) {
  // The row's index is simply how many came before it, so rows must be pushed in order with none
  // left out.
  const std::uint32_t k = rows_pushed_++;
  const std::size_t length = std::size_t(source_.width) * channels_;

  // Output rows open at their first contributing source row. first never decreases, so looking at
  // the next unopened row is enough; when enlarging, one source row may open several.
  while (next_output_row_ < result_.size.height && rows_.first[next_output_row_] == k) {
    std::vector<float> sums;
    if (!spare_.empty()) {
      sums = std::move(spare_.back());
      spare_.pop_back();
    }
    sums.assign(length, 0.0f);
    open_rows_.push_back({next_output_row_++, std::move(sums)});
  }

  // Vertical pass first: one multiply-add over the whole row per output row it feeds,
  // which the compiler turns into vector code; the horizontal pass then runs only
  // once per output row.
  const Sample* in = row.data();
  for (OpenRow& open : open_rows_) {
    // Cannot wrap below zero, because a row is opened only once k has reached its first.
    const std::uint32_t index = k - rows_.first[open.y];
    if (index >= rows_.count[open.y]) continue;
    const float weight = rows_.weights[rows_.offset[open.y] + index];
    float* sums = open.sums.data();
    for (std::size_t i = 0; i < length; ++i) sums[i] += weight * static_cast<float>(in[i]);
  }

  // A row is finished as soon as its last contributor has been added. Scaling 3 rows to 2, output
  // 0 is emitted after source row 1, which has also opened output 1. The emptied buffer goes to
  // spare_ for reuse.
  while (!open_rows_.empty()) {
    const OpenRow& front = open_rows_.front();
    if (rows_.first[front.y] + rows_.count[front.y] - 1 != k) break;
    emit_row(front);
    spare_.push_back(std::move(open_rows_.front().sums));
    open_rows_.pop_front();
  }
}

// The horizontal pass: the sums still have the source's width, and each output pixel is the
// weighted total of its column taps, clamped before rounding so that it stays in the sample range.
void RowScaler::emit_row(const OpenRow& open) {
  const float top = result_.bits == 16 ? 65535.0f : 255.0f;
  const int channels = channels_;
  std::uint16_t* out = result_.samples.data() + std::size_t(open.y) * result_.size.width * channels;
  for (std::uint32_t x = 0; x < result_.size.width; ++x) {
    const float* weights = columns_.weights.data() + columns_.offset[x];
    const float* base = open.sums.data() + std::size_t(columns_.first[x]) * channels;
    for (int c = 0; c < channels; ++c) {
      float value = 0.0f;
      for (std::uint32_t t = 0; t < columns_.count[x]; ++t) value += weights[t] * base[t * channels + c];
      value = std::clamp(value, 0.0f, top);
      out[std::size_t(x) * channels + c] = static_cast<std::uint16_t>(value + 0.5f);
    }
  }
}

// Moves the result out, so it is called once, after the last row. An output row whose contributors
// were not all pushed keeps the zeros the constructor put there.
Picture RowScaler::take() {
  spare_.clear();
  open_rows_.clear();
  return std::move(result_);
}

}  // namespace shelvora
