#include "base/wide_text_windows.h"

#include <windows.h>

namespace shelvora {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Appends the names of path from `from` on to `out` (a \\?\ root), each after a
// backslash: empty names and "." go, ".." takes back the name before it but never the
// root. Every other name is kept exactly, CON, "aux.jpg" and "name. " alike: the
// system's own normalisation would make the first two devices and cut the trailing
// dot and space from the last.
void append_names(std::wstring& out, std::wstring_view path, std::size_t from) {
  const std::size_t root_length = out.size();
  while (from < path.size()) {
    std::size_t end = from;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::wstring_view name = path.substr(from, end - from);
    if (name == L"..") {
      const std::size_t last = out.rfind(L'\\');
      if (out.size() > root_length) out.resize(last);
    } else if (!name.empty() && name != L".") {
      out += L'\\';
      out += name;
    }
    from = end + 1;
  }
}

// \\?\C: names the drive itself; its root folder is \\?\C:\.
bool is_bare_drive(std::wstring_view extended) { return extended.size() == 6 && extended[5] == L':'; }

// An absolute path (C:\... or \\server\share\...) in its \\?\ form, found without
// asking the system; empty for any other kind of path.
std::wstring extended_absolute_path(std::wstring_view path) {
  std::wstring out;
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2])) {
    out = LR"(\\?\)";
    out += path.substr(0, 2);
    append_names(out, path, 3);
    if (is_bare_drive(out)) out += L'\\';
    return out;
  }
  if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1]) || path[2] == L'.' || path[2] == L'?') {
    return {};
  }
  // \\server\share: the two names that make the root are kept as they are.
  std::size_t server_end = 2;
  while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
  if (server_end == 2 || server_end + 1 >= path.size()) return {};
  std::size_t share_end = server_end + 1;
  while (share_end < path.size() && !is_separator(path[share_end])) ++share_end;
  if (share_end == server_end + 1) return {};
  out = LR"(\\?\UNC\)";
  out += path.substr(2, server_end - 2);
  out += L'\\';
  out += path.substr(server_end + 1, share_end - server_end - 1);
  append_names(out, path, share_end + 1);
  return out;
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring full_path_name(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // too small: length is the size it needs
  }
}

std::wstring extended_length_path(std::string_view utf8_path) {
  const std::wstring path = wide_from_utf8(utf8_path);
  if (path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  if (path.starts_with(LR"(\\?\)")) return path;
  if (std::wstring absolute = extended_absolute_path(path); !absolute.empty()) return absolute;
  // Relative to the current folder ("photos"), to the current folder of a drive
  // ("D:photos") or to the current drive's root ("\photos"): the system gives the
  // full path of that anchor alone, and the names are added to it as they are.
  std::size_t names_at = 0;
  std::wstring anchor = L".";
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == L':') {
    anchor = path.substr(0, 2);
    names_at = 2;
  } else if (is_separator(path[0]) && (path.size() == 1 || !is_separator(path[1]))) {
    anchor = L"\\";
    names_at = 1;
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // A device path (\\.\...) or an incomplete share name: the system's reading.
    const std::wstring full = full_path_name(path);
    if (full.empty()) return {};
    if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
  }
  const std::wstring base = full_path_name(anchor);
  std::wstring absolute = extended_absolute_path(base);
  if (absolute.empty()) return {};
  if (absolute.ends_with(L'\\')) absolute.pop_back();
  append_names(absolute, path, names_at);
  if (is_bare_drive(absolute)) absolute += L'\\';
  return absolute;
}

}  // namespace shelvora
