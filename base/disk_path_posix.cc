#include "base/disk_path.h"
#include "base/disk_path_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace shelvora {

namespace {

bool fits_system_limit(std::string_view path) { return path.size() < PATH_MAX; }

// The folder holding the path's last component, opened by walking the components
// before it, and that last component. For "/" and the like the last component is
// ".". Fails (errno set) when a folder on the way cannot be opened.
FileDescriptor open_parent(std::string_view path, std::string& last) {
  FileDescriptor folder(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string component;
  last = ".";
  std::size_t start = 0;
  while (folder && start < path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) {
      if (last != ".") {
        // The component before this one is a folder on the way: step into it.
        folder = FileDescriptor(::openat(folder.get(), last.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      }
      last.assign(path.substr(start, slash - start));
    }
    start = slash + 1;
  }
  return folder;
}

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor open_disk_path(std::string_view path, int flags, mode_t mode) {
  if (holds_nul(path)) {
    errno = EINVAL;
    return {};
  }
  if (fits_system_limit(path)) return FileDescriptor(::open(std::string(path).c_str(), flags | O_CLOEXEC, mode));
  std::string last;
  FileDescriptor parent = open_parent(path, last);
  if (!parent) return {};
  return FileDescriptor(::openat(parent.get(), last.c_str(), flags | O_CLOEXEC, mode));
}

bool stat_disk_path(std::string_view path, struct stat& info) {
  if (holds_nul(path)) {
    errno = EINVAL;
    return false;
  }
  if (fits_system_limit(path)) return ::stat(std::string(path).c_str(), &info) == 0;
  std::string last;
  FileDescriptor parent = open_parent(path, last);
  return parent && ::fstatat(parent.get(), last.c_str(), &info, 0) == 0;
}

std::int64_t modified_seconds(const struct stat& info) {
  return info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

std::optional<DiskEntry> look_up_disk_path(std::string_view path) {
  struct stat info;
  if (!stat_disk_path(path, info)) return std::nullopt;
  const DiskEntry::Kind kind = S_ISREG(info.st_mode)   ? DiskEntry::Kind::file
                               : S_ISDIR(info.st_mode) ? DiskEntry::Kind::folder
                                                       : DiskEntry::Kind::other;
  return DiskEntry{kind, static_cast<std::uint64_t>(info.st_size), modified_seconds(info)};
}

}  // namespace shelvora
