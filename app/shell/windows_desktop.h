#pragma once
// The desktop operations on Windows: the common item dialog, the shell's "open"
// and File Explorer. None needs a window of ours, so the bridge has them too.

#include <memory>

#include "app/core/desktop.h"

namespace shelvora {

std::shared_ptr<Desktop> make_windows_desktop();

// The command line that starts explorer with "/select," and the path, each argument
// quoted by the usual rules of Windows' command-line parser.
std::wstring explorer_select_command_line(const std::wstring& path);

}  // namespace shelvora
