#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/jobs/thumbnails/thumbnail_file.h"
#include "base/disk_path_posix.h"
#include "base/os_error.h"

namespace shelvora {

namespace {

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

// Works inside the target's folder, opened once, by name: the part file and the
// target are always the two names in that one folder.
Status write_thumbnail_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const FileDescriptor folder = open_disk_path(target.parent_path().native(), O_PATH | O_DIRECTORY);
  if (!folder) return fail(os_error_text(errno));
  const std::string name = target.filename().native();
  const std::string part = thumbnail_part_path(target).filename().native();
  // Whatever stands at the part name (left by a run that ended mid-write) goes first;
  // O_EXCL and O_NOFOLLOW then make the bytes go into a new regular file, never
  // through a link or into a pipe.
  ::unlinkat(folder.get(), part.c_str(), 0);
  FileDescriptor file(
      ::openat(folder.get(), part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
  if (!file) return fail(os_error_text(errno));
  Status outcome = write_all(file.get(), bytes);
  // close can report what write did not (a quota, a network disk).
  if (::close(file.release()) != 0 && outcome) outcome = fail(os_error_text(errno));
  if (outcome && ::renameat(folder.get(), part.c_str(), folder.get(), name.c_str()) != 0) {
    outcome = fail(os_error_text(errno));
  }
  if (!outcome) ::unlinkat(folder.get(), part.c_str(), 0);
  return outcome;
}

void remove_thumbnail_file(const std::filesystem::path& target) {
  const FileDescriptor folder = open_disk_path(target.parent_path().native(), O_PATH | O_DIRECTORY);
  if (folder) ::unlinkat(folder.get(), target.filename().c_str(), 0);
}

}  // namespace shelvora
