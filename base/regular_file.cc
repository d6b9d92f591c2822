#include "base/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/os_error.h"

namespace shelvora {

Result<RegularFile> open_regular_file(std::string_view path) {
  FileDescriptor fd = open_disk_path(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return fail(os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  return RegularFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

std::optional<std::string> read_regular_file(std::string_view path, std::uint64_t max_bytes) {
  auto file = open_regular_file(path);
  if (!file || file->size_bytes > max_bytes) return std::nullopt;
  // The size is what fstat saw; the file may change while it is read, so the
  // buffer grows as needed and one byte past the bound tells that it grew too far.
  std::string bytes(static_cast<std::size_t>(file->size_bytes) + 1, '\0');
  std::size_t filled = 0;
  while (filled <= max_bytes) {
    if (filled == bytes.size()) bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, max_bytes + 1));
    const ssize_t got = ::read(file->fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > max_bytes) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

}  // namespace shelvora
