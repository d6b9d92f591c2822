/*
 * Uses the C runtime's wide-character calls, so paths reach the environment without a narrowing
 * conversion. Temporary folders get a random number as suffix, drawn again while the name is
 * taken.
 */
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "tests/support/environment.h"

namespace shelvora {

namespace {
// Widens each char by itself, which is right for ASCII only.
std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
}  // namespace

void set_environment(const std::string& name, const std::optional<std::filesystem::path>& value) {
  // An empty value removes the variable.
  _wputenv_s(wide(name).c_str(), value ? value->c_str() : L"");
}

std::optional<std::filesystem::path> environment_path(const std::string& name) {
  const wchar_t* value = _wgetenv(wide(name).c_str());
  if (!value) return std::nullopt;
  return std::filesystem::path(value);
}

std::filesystem::path make_temporary_folder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    // False means the folder already exists, so a folder returned here is always new.
    if (std::filesystem::create_directory(folder)) return folder;
  }
  throw std::runtime_error("no new temporary folder");
}

}  // namespace shelvora
