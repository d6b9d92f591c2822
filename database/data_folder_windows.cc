#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <system_error>

#include "base/os_error.h"
#include "base/path_text.h"
#include "base/wide_text_windows.h"
#include "database/data_folder.h"

namespace shelvora {

namespace fs = std::filesystem;

// Each missing folder made with the system's own call, so a failure carries the
// system's text and number.
Status create_folders(const fs::path& path) {
  const std::wstring full = extended_length_path(utf8_from_path(path));
  if (full.empty()) return fail(last_os_error_text());
  // The path's root (\\?\C:\ or \\?\UNC\server\share\) exists or cannot be made.
  std::size_t from = full.starts_with(LR"(\\?\UNC\)") ? full.find(L'\\', full.find(L'\\', 8) + 1) : 7;
  DWORD last_error = ERROR_DIRECTORY;
  for (std::size_t at = full.find(L'\\', from); from != std::wstring::npos; at = full.find(L'\\', from)) {
    const std::wstring folder = full.substr(0, at);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      last_error = GetLastError();
    }
    from = at == std::wstring::npos ? at : at + 1;
  }
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return fail(os_error_text(static_cast<int>(last_error)));
}

// The user's roaming application data folder; the current directory when APPDATA
// is not set.
Result<fs::path> data_base() {
  if (const wchar_t* appdata = _wgetenv(L"APPDATA"); appdata && *appdata) return fs::path(appdata);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return fail(os_error_text(ec));
  return cwd;
}

}  // namespace shelvora
