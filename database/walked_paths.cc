/*
 * Builds the table once from the list, then answers lookups by linear probing. Slots hold only
 * entry numbers, so each full comparison reads the path back from the list; the constructor and
 * find share slot_for.
 */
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
  // Keeps i + 1 within 32 bits, with 0 left to mean empty.
  if (entries.size() >= UINT32_MAX) throw std::length_error("too many walked entries to look up");
  // At most half full, so a search meets an empty slot within a few steps.
  slots_.resize(std::bit_ceil(std::max<std::size_t>(2 * entries.size(), 16)));
  mask_ = slots_.size() - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view path = entries.path(i);
    const std::size_t hash = hash_of(path);
    Slot& slot = slots_[slot_for(path, hash)];
    // A taken slot here already holds this same path, so the earlier entry stays.
    if (slot.entry_plus_one == 0) slot = {static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(hash >> 32)};
  }
}

std::optional<std::size_t> WalkedPaths::find(std::string_view path) const {
  const Slot& slot = slots_[slot_for(path, hash_of(path))];
  if (slot.entry_plus_one == 0) return std::nullopt;
  return slot.entry_plus_one - 1;
}

// Low hash bits pick the start; the upper 32 are compared first. With mask_ 15, slot 15 is
// followed by 0.
std::size_t WalkedPaths::slot_for(std::string_view path, std::size_t hash) const {
  std::size_t at = hash & mask_;
  for (; slots_[at].entry_plus_one != 0; at = (at + 1) & mask_) {
    if (slots_[at].hash == static_cast<std::uint32_t>(hash >> 32) &&
        entries_->path(slots_[at].entry_plus_one - 1) == path) {
      break;
    }
  }
  return at;
}

}  // namespace shelvora
