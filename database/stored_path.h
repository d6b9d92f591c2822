#pragma once
// How a file's path is written into the catalogue and read back from it.

#include <string>
#include <string_view>

namespace shelvora {

// The path as stored and as handed back. On Windows every "\\?\" (the verbatim
// path prefix) is removed, wherever it stands. On Linux the path stays exactly as
// the file system gave it: there "\\?\" is a legal part of a file name, and
// removing it would merge files or name ones that do not exist.
std::string normalize_path(std::string_view path);

}  // namespace shelvora
