/*
 * Makes a fresh folder, points APPDATA into it and undoes both on destruction. Sandboxes that
 * overlap must end in reverse order, since each restores the value it found.
 */
#include "tests/support/sandbox.h"

#include <fstream>
#include <system_error>

#include "tests/support/environment.h"

namespace shelvora {

Sandbox::Sandbox() {
  dir_ = make_temporary_folder("shelvora-test-");
  std::filesystem::create_directories(appdata());
  // Must be read before the next line replaces it; no value means APPDATA was unset, and the
  // destructor clears it again.
  saved_appdata_ = environment_path("APPDATA");
  set_environment("APPDATA", appdata());
}

Sandbox::~Sandbox() {
  set_environment("APPDATA", saved_appdata_);
  // Tests may leave folders unreadable; give permissions back so removal works.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           dir_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped because changing permissions would follow them out of the sandbox. Access
    // is added before the iterator descends, so nested folders are reached too.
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
