#include <windows.h>

#include "app/jobs/thumbnails/thumbnail_file.h"
#include "base/os_error.h"
#include "base/path_text.h"
#include "base/wide_text_windows.h"

namespace shelvora {

Status write_thumbnail_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const std::wstring wide = extended_length_path(utf8_from_path(target));
  if (wide.empty()) return fail(last_os_error_text());
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_os_error_text());
  Status outcome;
  if (GetFileType(file) != FILE_TYPE_DISK) outcome = fail("not a regular file");
  std::size_t written = 0;
  while (outcome && written < bytes.size()) {
    DWORD step = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    if (!WriteFile(file, bytes.data() + written, want, &step, nullptr)) outcome = fail(last_os_error_text());
    written += step;
  }
  if (!CloseHandle(file) && outcome) outcome = fail(last_os_error_text());
  return outcome;
}

}  // namespace shelvora
