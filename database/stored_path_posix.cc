/*
 * Returns an owned copy of the path with its bytes unchanged.
 */
#include "database/stored_path.h"

namespace shelvora {

std::string normalize_path(std::string_view path) { return std::string(path); }

}  // namespace shelvora
