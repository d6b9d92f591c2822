#pragma once
// Linux: reaching a file on disk by a stored or given path, whatever its length. A path
// longer than the system's limit (PATH_MAX) is followed one folder at a time, each
// opened relative to the one before it, so the sweep finds every file the walk
// found. Symbolic links are followed as the system's own lookup follows them; a
// relative path starts at the current folder. A path holding a NUL character names
// no file: every call fails for it (errno EINVAL).

#include <cstdint>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace shelvora {

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; this object no longer closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// open(2) of the path with the given flags (always close-on-exec) and, for a file it
// creates, the given mode; an invalid descriptor (errno set) on failure.
FileDescriptor open_disk_path(std::string_view path, int flags, mode_t mode = 0);

// stat(2) of the path, following links; false (errno set) when it cannot be had.
bool stat_disk_path(std::string_view path, struct stat& info);

// The last-write time in whole seconds since 1970, fractions cut off; 0 before 1970.
std::int64_t modified_seconds(const struct stat& info);

}  // namespace shelvora
