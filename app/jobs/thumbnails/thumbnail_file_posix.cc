#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

#include "app/jobs/thumbnails/thumbnail_file.h"
#include "base/disk_path_posix.h"
#include "base/os_error.h"

namespace shelvora {

Status write_thumbnail_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  // Non-blocking, so a pipe at the target name cannot hold the job; only a regular
  // file is written.
  FileDescriptor fd = open_disk_path(target.native(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY, 0644);
  if (!fd) return fail(os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd.release()) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace shelvora
