#pragma once
// What a path names on disk, looked up the way the system's own lookup follows it
// (links followed, a relative path from the current folder), whatever the path's
// length. A path holding a NUL character names nothing.

#include <cstdint>
#include <optional>
#include <string_view>

namespace shelvora {

struct DiskEntry {
  enum class Kind { file, folder, other };
  Kind kind = Kind::other;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_at = 0;  // last write, whole seconds since 1970; 0 before it
};

// Nothing when the path names nothing that can be reached.
std::optional<DiskEntry> look_up_disk_path(std::string_view path);

}  // namespace shelvora
