/*
 * Scales a picture from runs of pixels that may come in any order. The tap lists of axis_taps,
 * which name the sources of each output, are turned round into lists of the outputs each source
 * index feeds. Each run is first scaled across into run_, then added with its row's weights into
 * the output-sized sums_. take() rounds those sums once all runs are in.
 */
#include "app/jobs/thumbnails/pass_scaler.h"

#include <algorithm>

namespace shelvora {

// A counting sort by source index. Scaling 3 to 2, source 1 feeds both outputs, so the counts 1,
// 2, 1 become start = 0, 1, 3, 4 and output = 0, 0, 1, 1.
PassScaler::Feeds PassScaler::feeds_of(const AxisTaps& taps, std::uint32_t source) {
  Feeds feeds;
  feeds.start.assign(std::size_t(source) + 1, 0);
  for (std::size_t o = 0; o < taps.first.size(); ++o) {
    for (std::uint32_t t = 0; t < taps.count[o]; ++t) ++feeds.start[taps.first[o] + t + 1];
  }
  for (std::size_t i = 0; i < source; ++i) feeds.start[i + 1] += feeds.start[i];
  feeds.output.resize(feeds.start.back());
  feeds.weight.resize(feeds.start.back());
  // A write cursor per source index, kept as a copy because start must still mark where each list
  // begins.
  std::vector<std::uint32_t> filled(feeds.start.begin(), feeds.start.end() - 1);
  for (std::size_t o = 0; o < taps.first.size(); ++o) {
    for (std::uint32_t t = 0; t < taps.count[o]; ++t) {
      const std::uint32_t at = filled[taps.first[o] + t]++;
      feeds.output[at] = static_cast<std::uint32_t>(o);
      feeds.weight[at] = taps.weights[taps.offset[o] + t];
    }
  }
  return feeds;
}

PassScaler::PassScaler(PictureSize source, PictureSize target, int channels, int bits)
    : target_(target),
      channels_(channels),
      bits_(bits),
      columns_(feeds_of(axis_taps(source.width, target.width), source.width)),
      rows_(feeds_of(axis_taps(source.height, target.height), source.height)),
      sums_(std::size_t(target.width) * target.height * channels, 0.0),
      run_(std::size_t(target.width) * channels, 0.0) {}

std::uint64_t PassScaler::memory_bytes(PictureSize source, PictureSize target, int channels) {
  // At most a few taps per source index when shrinking; enlarging feeds more outputs
  // per source index, but a picture that grows is small.
  const std::uint64_t taps = 4 * (std::uint64_t(source.width) + source.height + target.width + target.height);
  // Each tap takes 4 bytes of output index and 8 of weight; the extra row beside the sums is run_.
  return taps * (4 + 8) + std::uint64_t(target.width) * (target.height + 1) * channels * 8;
}

void PassScaler::add_run(std::uint32_t y, std::uint32_t first, std::uint32_t step,
                         std::span<const std::uint8_t> pixels) {
  add(y, first, step, pixels);
}

void PassScaler::add_run(std::uint32_t y, std::uint32_t first, std::uint32_t step,
                         std::span<const std::uint16_t> pixels) {
  add(y, first, step, pixels);
}

template <class Sample>
void PassScaler::add(std::uint32_t y, std::uint32_t first, std::uint32_t step, std::span<const Sample> pixels) {
  const int channels = channels_;
  // Cleared for each run: the filter is linear, so the partial rows of several passes add up to
  // the whole row's result.
  std::fill(run_.begin(), run_.end(), 0.0);
  // Across first: the run into one output row's worth of sums.
  const std::size_t count = pixels.size() / channels;
  const Sample* in = pixels.data();
  std::uint32_t x = first;
  // Every x reached here must be below the source width, as it indexes the column lists directly.
  for (std::size_t k = 0; k < count; ++k, x += step, in += channels) {
    for (std::uint32_t f = columns_.start[x]; f < columns_.start[x + 1]; ++f) {
      double* out = run_.data() + std::size_t(columns_.output[f]) * channels;
      const double weight = columns_.weight[f];
      for (int c = 0; c < channels; ++c) out[c] += weight * in[c];
    }
  }
  // Then down: into every output row the source row feeds.
  const std::size_t length = run_.size();
  for (std::uint32_t f = rows_.start[y]; f < rows_.start[y + 1]; ++f) {
    double* out = sums_.data() + std::size_t(rows_.output[f]) * length;
    const double weight = rows_.weight[f];
    for (std::size_t i = 0; i < length; ++i) out[i] += weight * run_[i];
  }
}

Picture PassScaler::take() {
  const double top = bits_ == 16 ? 65535.0 : 255.0;
  Picture result{target_, channels_, bits_, std::vector<std::uint16_t>(sums_.size())};
  for (std::size_t i = 0; i < sums_.size(); ++i) {
    // Clamping comes before the half is added, so a sum a hair over 255 becomes 255.5 and
    // truncates to 255.
    result.samples[i] = static_cast<std::uint16_t>(std::clamp(sums_[i], 0.0, top) + 0.5);
  }
  sums_ = {};
  return result;
}

}  // namespace shelvora
