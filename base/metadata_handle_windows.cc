/*
 * Opens a path for metadata queries only; failures come back as the invalid handle, which callers
 * test.
 */
#include "base/metadata_handle_windows.h"

#include "base/wide_text_windows.h"

namespace shelvora {

MetadataHandle open_for_metadata(std::string_view utf8_path) {
  // A NUL would end the string early at c_str(), and a shorter path would be opened.
  if (utf8_path.empty() || utf8_path.find('\0') != std::string_view::npos) return MetadataHandle(INVALID_HANDLE_VALUE);
  const std::wstring wide = extended_length_path(utf8_path);
  if (wide.empty()) return MetadataHandle(INVALID_HANDLE_VALUE);
  // Backup semantics: folders open too.
  return MetadataHandle(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace shelvora
