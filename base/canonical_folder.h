#pragma once
// One spelling for each folder given to a scan, so that a folder written two ways is
// still one folder in the catalogue.

#include <string>
#include <string_view>

#include "base/error.h"

namespace shelvora {

// On Windows: the full path with backslashes, "." and ".." resolved, no trailing
// separator except on a drive root ("C:\"), the drive letter upper case and, for a
// folder that exists, each name in the case the file system gives it. The device
// forms "\\?\C:\...", "\\.\C:\..." and "\\?\UNC\server\share\..." (or "\\.\UNC\...")
// become "C:\..." and "\\server\share\..."; another device path
// ("\\?\Volume{...}\...") becomes the drive path the system gives for it, and is
// refused when it has none. Where the file system's path for the folder is another
// path altogether (a junction, a subst or mapped drive), the folder keeps the path as
// written. A path that cannot be made full stays as given.
// On Linux the path stays exactly as given: there each spelling of a folder names
// what it names when it is looked up.
Result<std::string> canonical_folder(std::string_view path);

}  // namespace shelvora
