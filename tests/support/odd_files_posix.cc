/*
 * Makes the non-regular file as a named pipe, and links with the standard library. Both throw on
 * failure, so the link function returns only true.
 */
#include <stdexcept>
#include <sys/stat.h>

#include "tests/support/odd_files.h"

namespace shelvora {

void make_non_regular_file(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
}

bool make_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::filesystem::create_symlink(target, link);
  return true;
}

}  // namespace shelvora
