/*
 * Uses a folder as the non-regular file and reports every symbolic link as not made.
 */
#include "tests/support/odd_files.h"

namespace shelvora {

void make_non_regular_file(const std::filesystem::path& path) { std::filesystem::create_directory(path); }

bool make_symbolic_link(const std::filesystem::path&, const std::filesystem::path&) { return false; }

}  // namespace shelvora
