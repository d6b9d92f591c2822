#include "database/walked_paths.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <stdexcept>

namespace shelvora {

namespace {

std::size_t hash_of(std::string_view path) { return std::hash<std::string_view>{}(path); }

}  // namespace

WalkedPaths::WalkedPaths(const FileList& entries) : entries_(&entries) {
  if (entries.size() >= UINT32_MAX) throw std::length_error("too many walked entries to look up");
  // At most half full, so a search meets an empty slot within a few steps.
  slots_.resize(std::bit_ceil(std::max<std::size_t>(2 * entries.size(), 16)));
  mask_ = slots_.size() - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view path = entries.path(i);
    const std::size_t hash = hash_of(path);
    std::size_t at = hash & mask_;
    for (; slots_[at].entry_plus_one != 0; at = (at + 1) & mask_) {
      if (slots_[at].hash == static_cast<std::uint32_t>(hash >> 32) &&
          entries.path(slots_[at].entry_plus_one - 1) == path) {
        break;
      }
    }
    if (slots_[at].entry_plus_one == 0)
      slots_[at] = {static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(hash >> 32)};
  }
}

std::optional<std::size_t> WalkedPaths::find(std::string_view path) const {
  const std::size_t hash = hash_of(path);
  for (std::size_t at = hash & mask_; slots_[at].entry_plus_one != 0; at = (at + 1) & mask_) {
    const std::size_t entry = slots_[at].entry_plus_one - 1;
    if (slots_[at].hash == static_cast<std::uint32_t>(hash >> 32) && entries_->path(entry) == path) return entry;
  }
  return std::nullopt;
}

}  // namespace shelvora
