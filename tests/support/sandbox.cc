#include "tests/support/sandbox.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace shelvora {

Sandbox::Sandbox() {
  std::string templ = (std::filesystem::temp_directory_path() / "shelvora-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
  std::filesystem::create_directories(appdata());
  if (const char* old = std::getenv("APPDATA")) {
    had_appdata_ = true;
    saved_appdata_ = old;
  }
  setenv("APPDATA", appdata().c_str(), 1);
}

Sandbox::~Sandbox() {
  if (had_appdata_) {
    setenv("APPDATA", saved_appdata_.c_str(), 1);
  } else {
    unsetenv("APPDATA");
  }
  // Tests may leave folders unreadable; give permissions back so removal works.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           dir_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
    }
  }
  std::filesystem::remove_all(dir_, ec);
}

std::filesystem::path Sandbox::write_file(const std::filesystem::path& relative, const std::string& content) {
  auto path = dir_ / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

}  // namespace shelvora
