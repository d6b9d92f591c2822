#pragma once
// Windows speaks UTF-16; the program speaks UTF-8. These convert between the two
// and give the system a path form that reaches files of any length.

#include <string>
#include <string_view>

namespace shelvora {

// UTF-8 to UTF-16; ill-formed sequences become U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

// The path made absolute by GetFullPathNameW; empty when it cannot be (GetLastError
// tells why).
std::wstring full_path_name(const std::wstring& path);

// The path made absolute and given the \\?\ prefix (\\?\UNC\ for a share), so the
// system takes it as it is, whatever its length. Only "." and ".." names and doubled
// or closing separators are resolved; every other name is kept as written, so a
// folder named CON or "name." and a file named aux.jpg are reached, not a device or
// a shortened name. A relative path hangs from the system's full path of its anchor
// (the current folder, or the current drive). A path already in the \\?\ form is
// kept as it is. Empty when it cannot be made absolute (GetLastError tells why).
std::wstring extended_length_path(std::string_view utf8_path);

}  // namespace shelvora
