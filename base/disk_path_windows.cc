/*
 * Fills the entry from one open metadata handle, so kind, size and time all describe the same
 * object.
 */
#include "base/disk_path.h"
#include "base/file_time_windows.h"
#include "base/metadata_handle_windows.h"

namespace shelvora {

std::optional<DiskEntry> look_up_disk_path(std::string_view path) {
  const MetadataHandle file = open_for_metadata(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  // A folder keeps size 0; what is neither folder nor disk file keeps size 0 and Kind::other.
  DiskEntry entry;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    entry.kind = DiskEntry::Kind::folder;
  } else if (GetFileType(file.get()) == FILE_TYPE_DISK) {
    entry.kind = DiskEntry::Kind::file;
    entry.size_bytes = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  entry.modified_at = unix_seconds(info.ftLastWriteTime);
  return entry;
}

}  // namespace shelvora
