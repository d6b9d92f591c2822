/*
 * Reads identity and size through one metadata handle, so both belong to the same open object.
 */
#include <cstring>

#include "base/file_identity.h"
#include "base/metadata_handle_windows.h"

namespace shelvora {

std::optional<FileIdentity> file_identity(std::string_view path) {
  const MetadataHandle file = open_for_metadata(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  FileIdentity identity;
  // High and low halves joined: high 1 and low 5 give 4294967301.
  identity.size_bytes = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // The 128-bit id where the file system gives one; else the older 64-bit index.
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(file.get(), FileIdInfo, &id, sizeof id)) {
    identity.volume = id.VolumeSerialNumber;
    static_assert(sizeof(id.FileId) == sizeof(identity.file));
    std::memcpy(identity.file.data(), &id.FileId, sizeof(id.FileId));
  } else {
    // The index fills the first 8 of the 16 bytes, the rest stay zero. This serial has 32 bits,
    // the one above 64.
    identity.volume = info.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    std::memcpy(identity.file.data(), &index, sizeof index);
  }
  return identity;
}

}  // namespace shelvora
