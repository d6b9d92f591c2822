#pragma once
// Paths in tests are written with '/'; the catalogue holds them in the system's form.

#include <algorithm>
#include <string>

#include "database/path_separator.h"

namespace shelvora {

// The path with each '/' made the system's separator ('\' on Windows).
inline std::string native_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', kPathSeparator);
  return path;
}

}  // namespace shelvora
