/*
 * Copies the path into the result, empty or relative alike, without a disk lookup.
 */
#include "base/canonical_folder.h"

namespace shelvora {

Result<std::string> canonical_folder(std::string_view path) { return std::string(path); }

}  // namespace shelvora
