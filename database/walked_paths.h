#pragma once
// The walked entries looked up by path: an open-addressing table of entry numbers
// over the list. For millions of paths it takes a fraction of the memory and time
// of a node-based map (one allocation per path, a cache miss per link followed).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "database/file_list.h"

namespace shelvora {

class WalkedPaths {
 public:
  // The list must outlive the table. A path listed twice keeps its first entry.
  explicit WalkedPaths(const FileList& entries);

  // The number of the entry with exactly this path (byte for byte), if any.
  std::optional<std::size_t> find(std::string_view path) const;
  bool contains(std::string_view path) const { return find(path).has_value(); }

 private:
  struct Slot {
    std::uint32_t entry_plus_one = 0;  // 0: empty
    std::uint32_t hash = 0;            // part of the path's hash, to pass over others cheaply
  };
  // The slot holding this path, or the empty one where it would go.
  std::size_t slot_for(std::string_view path, std::size_t hash) const;

  const FileList* entries_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace shelvora
