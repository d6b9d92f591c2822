#include <cstdlib>
#include <system_error>

#include "base/os_error.h"
#include "database/data_folder.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

Status create_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec));
  return {};
}

// APPDATA places the data (tests and portable setups use it); otherwise the XDG
// data folder; the current directory only when neither can be named.
Result<fs::path> data_base() {
  if (const char* appdata = non_empty_env("APPDATA")) return fs::path(appdata);
  if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
  if (const char* home = non_empty_env("HOME")) return fs::path(home) / ".local" / "share";
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return fail(os_error_text(ec));
  return cwd;
}

}  // namespace shelvora
