/*
 * Opens first, then checks the kind on the descriptor itself and wraps it in a FILE.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/disk_path_posix.h"
#include "base/os_error.h"
#include "base/regular_file.h"

namespace shelvora {

Result<RegularFile> open_regular_file(std::string_view path, LastLink last_link) {
  const int no_link = last_link == LastLink::refuse ? O_NOFOLLOW : 0;
  // O_NONBLOCK keeps a pipe without a writer from stalling the open; with O_NOFOLLOW a link as
  // last component fails it.
  FileDescriptor fd = open_disk_path(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | no_link);
  if (!fd) return fail(os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  // fdopen takes over the descriptor only on success; until the release, fd closes it on every
  // early return.
  FilePtr file(::fdopen(fd.get(), "rb"));
  if (!file) return fail(os_error_text(errno));
  fd.release();  // the FILE owns it now
  return RegularFile{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

std::int64_t seek_file(std::FILE* file, std::int64_t offset, int whence) {
  if (::fseeko(file, static_cast<off_t>(offset), whence) != 0) return -1;
  return static_cast<std::int64_t>(::ftello(file));
}

}  // namespace shelvora
