#include "base/regular_file.h"

#include <algorithm>

namespace shelvora {

std::optional<std::string> read_regular_file(std::string_view path, std::uint64_t max_bytes, LastLink last_link) {
  auto opened = open_regular_file(path, last_link);
  if (!opened || opened->size_bytes > max_bytes) return std::nullopt;
  // The size is what the open saw; the file may change while it is read, so the
  // buffer grows as needed and one byte past the bound tells that it grew too far.
  std::string bytes(static_cast<std::size_t>(opened->size_bytes) + 1, '\0');
  std::size_t filled = 0;
  while (filled <= max_bytes) {
    if (filled == bytes.size()) bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, max_bytes + 1));
    const std::size_t got = std::fread(bytes.data() + filled, 1, bytes.size() - filled, opened->file.get());
    filled += got;
    if (got == 0) break;
  }
  if (std::ferror(opened->file.get()) || filled > max_bytes) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

}  // namespace shelvora
