#pragma once
// How a file's path is written into the catalogue and read back from it.

#include <string>
#include <string_view>

namespace shelvora {

// The text with every "\\?\" removed (non-overlapping, left to right).
std::string normalize_path(std::string_view path);

}  // namespace shelvora
