/*
 * Reads and changes the process's environment with the C library's calls and makes temporary
 * folders with mkdtemp, which picks a name and creates the folder in one step.
 */
#include <cstdlib>
#include <stdexcept>

#include "tests/support/environment.h"

namespace shelvora {

void set_environment(const std::string& name, const std::optional<std::filesystem::path>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::optional<std::filesystem::path> environment_path(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::filesystem::path(value);
}

std::filesystem::path make_temporary_folder(const std::string& prefix) {
  // mkdtemp writes its choice over the six X's in place, so the string must be writable and
  // afterwards holds the new folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace shelvora
