/*
 * Opens a picture as a buffered stream, and reads a stream from its current position to its end
 * into one vector.
 */
#include "app/jobs/thumbnails/source_file.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "base/os_error.h"
#include "base/path_text.h"

namespace shelvora {

namespace {
constexpr std::size_t kReadBlock = 1 << 16;
}

Result<SourceFile> open_source_file(const std::filesystem::path& path) {
  auto opened = open_regular_file(utf8_from_path(path));
  if (!opened) return std::unexpected(opened.error());
  std::setvbuf(opened->file.get(), nullptr, _IOFBF, kReadBlock);
  return SourceFile{std::move(opened->file), opened->size_bytes};
}

Result<std::vector<std::uint8_t>> read_source_file(std::FILE* file) {
  std::vector<std::uint8_t> bytes;
  // The size is only a hint: the file may change while it is read.
  struct stat info {};
  // The spare byte lets the first fread come up short and end the loop: for 100000 bytes, at least
  // 100001 are asked for.
  if (::fstat(::fileno(file), &info) == 0 && info.st_size > 0) bytes.reserve(std::size_t(info.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    // Leaves room for at least one block past filled, so want is never 0, which would loop for
    // ever.
    bytes.resize(std::max(bytes.capacity(), filled + kReadBlock));
    const std::size_t want = bytes.size() - filled;
    const std::size_t got = std::fread(bytes.data() + filled, 1, want, file);
    filled += got;
    if (got < want) break;
  }
  // A short read means the end or an error; ferror tells them apart.
  if (std::ferror(file)) return fail(os_error_text(errno));
  bytes.resize(filled);
  return bytes;
}

}  // namespace shelvora
