#pragma once
// The desktop operations on Windows: the common item dialog, the shell's "open"
// and File Explorer. None needs a window of ours, so the bridge has them too.

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/core/desktop.h"

namespace shelvora {

// owner: the window the folder dialog belongs to (stays in front of, and disables
// while it shows); none for the bridge.
std::shared_ptr<Desktop> make_windows_desktop(HWND owner = nullptr);

// The command line that starts File Explorer (program: its full path) with
// "/select," and the path, each argument quoted by the usual rules of Windows'
// command-line parser.
std::wstring explorer_select_command_line(const std::wstring& program, const std::wstring& path);

// The path as the shell's "open" and File Explorer take it: absolute, every name kept
// as written, without the \\?\ prefix (a share as \\server\share\...), and where it
// is MAX_PATH long or longer, in its short form when that is shorter. Empty when it
// cannot be made absolute (GetLastError tells why).
std::wstring path_for_shell(std::string_view path);

}  // namespace shelvora
