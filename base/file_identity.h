#pragma once
// Which file a path names: two lookups that give the same identity found the same
// file, even when it was replaced under the same name in between or reached by
// another path.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace shelvora {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::array<std::uint8_t, 16> file{};  // the file's number on its volume
  std::uint64_t size_bytes = 0;
  bool same_file(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
};

// Nothing when the path names no file that can be reached.
std::optional<FileIdentity> file_identity(std::string_view path);

}  // namespace shelvora
