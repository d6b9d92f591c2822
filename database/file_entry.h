#pragma once
// One regular file as the walk found it, ready to be written into the catalogue.

#include <cstdint>
#include <optional>
#include <string>

namespace shelvora {

struct FileEntry {
  std::string path;
  std::string filename;
  std::optional<std::string> extension;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_at = 0;
};

}  // namespace shelvora
