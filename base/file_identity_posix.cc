/*
 * Takes the whole identity from a single stat: the device number as volume, the inode number as
 * file.
 */
#include <cstring>
#include <sys/stat.h>

#include "base/disk_path_posix.h"
#include "base/file_identity.h"

namespace shelvora {

std::optional<FileIdentity> file_identity(std::string_view path) {
  struct stat info {};
  if (!stat_disk_path(path, info)) return std::nullopt;
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  static_assert(sizeof(info.st_ino) <= sizeof(identity.file));
  // A shorter inode number leaves the remaining bytes zero, so equal inodes compare equal.
  std::memcpy(identity.file.data(), &info.st_ino, sizeof(info.st_ino));
  identity.size_bytes = static_cast<std::uint64_t>(info.st_size);
  return identity;
}

}  // namespace shelvora
