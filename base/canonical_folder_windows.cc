#include <windows.h>

#include "base/canonical_folder.h"
#include "base/metadata_handle_windows.h"
#include "base/wide_text_windows.h"

namespace shelvora {

namespace {

constexpr std::wstring_view kVerbatim = LR"(\\?\)";
constexpr std::wstring_view kDevice = LR"(\\.\)";

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool same_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// "C:" followed by a separator or nothing.
bool starts_with_drive(std::wstring_view path) {
  return path.size() >= 2 && is_letter(path[0]) && path[1] == L':' && (path.size() == 2 || is_separator(path[2]));
}

// The device forms of a drive or share path as that path: "\\?\C:\x" and "\\.\C:\x"
// as "C:\x", "\\?\UNC\server\share\x" and "\\.\UNC\..." as "\\server\share\x".
// Anything else stays as it is.
std::wstring without_device_prefix(std::wstring_view path) {
  if (!path.starts_with(kVerbatim) && !path.starts_with(kDevice)) return std::wstring(path);
  const std::wstring_view rest = path.substr(kVerbatim.size());
  if (starts_with_drive(rest)) return std::wstring(rest);
  if (rest.size() > 4 && same_ignoring_case(rest.substr(0, 3), L"UNC") && rest[3] == L'\\') {
    return L"\\\\" + std::wstring(rest.substr(4));
  }
  return std::wstring(path);
}

bool is_device_path(std::wstring_view path) { return path.starts_with(kVerbatim) || path.starts_with(kDevice); }

// Drops trailing separators, but the one of a drive root ("C:\").
void drop_trailing_separators(std::wstring& path) {
  while (!path.empty() && is_separator(path.back()) && !(path.size() == 3 && starts_with_drive(path))) {
    path.pop_back();
  }
}

// The verbatim form the system takes as it is: "\\?\C:\x", "\\?\UNC\server\share\x".
std::wstring verbatim(const std::wstring& full) {
  if (is_device_path(full)) return full;
  if (full.starts_with(L"\\\\")) return std::wstring(kVerbatim) + L"UNC\\" + full.substr(2);
  return std::wstring(kVerbatim) + full;
}

// The path the file system gives for what the verbatim path names, links followed,
// as a drive or share path; empty when it names nothing that opens or has no such path.
std::wstring final_path(const std::wstring& verbatim_path) {
  const MetadataHandle handle = open_for_metadata(utf8_from_wide(verbatim_path));
  if (!handle) return {};
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle.get(), out.data(), static_cast<DWORD>(out.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < out.size()) {
      out.resize(length);
      break;
    }
    out.resize(length);  // too small: length is the size it needs, its NUL counted
  }
  out = without_device_prefix(out);
  return is_device_path(out) ? std::wstring() : out;
}

}  // namespace

Result<std::string> canonical_folder(std::string_view path) {
  const std::wstring given = without_device_prefix(wide_from_utf8(path));
  if (is_device_path(given)) {
    // A volume or other device path: only the system can say which drive path it is.
    std::wstring found = final_path(given);
    if (found.empty()) {
      return fail("this device path has no drive or share path: " + std::string(path) +
                  " (give the folder as C:\\... or \\\\server\\share\\...)");
    }
    drop_trailing_separators(found);
    return utf8_from_wide(found);
  }
  std::wstring full = full_path_name(given);
  if (full.empty()) return std::string(path);
  drop_trailing_separators(full);
  if (starts_with_drive(full) && full[0] >= L'a') full[0] = static_cast<wchar_t>(full[0] - L'a' + L'A');
  // The case the file system gives; a link, a mapped or substituted drive resolves to
  // another path, and then the path is kept as written.
  std::wstring found = final_path(verbatim(full));
  drop_trailing_separators(found);
  if (!found.empty() && same_ignoring_case(found, full)) full = found;
  return utf8_from_wide(full);
}

}  // namespace shelvora
