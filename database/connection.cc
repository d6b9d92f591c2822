#include "database/connection.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "database/schema.h"
#include "database/statement.h"
#include "database/text.h"

namespace fs = std::filesystem;

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// APPDATA places the data (tests and portable setups use it); otherwise the XDG
// data folder; the current directory only when neither can be named.
Result<fs::path> data_base() {
  if (const char* appdata = non_empty_env("APPDATA")) return fs::path(appdata);
  if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
  if (const char* home = non_empty_env("HOME")) return fs::path(home) / ".local" / "share";
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return fail(os_error_text(ec.value()));
  return cwd;
}

Status create_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec.value()));
  return {};
}

}  // namespace

Result<fs::path> data_root() {
  auto base = data_base();
  if (!base) return std::unexpected(base.error());
  fs::path root = *base / "Shelvora";
  if (auto made = create_folders(root); !made) return std::unexpected(made.error());
  return root;
}

fs::path thumbnails_directory(const fs::path& root) {
  return root / "data" / "cache" / "thumbnails" / "images";
}

Result<CatalogueConnection> open_database() {
  auto root = data_root();
  if (!root) return std::unexpected(root.error());
  const fs::path data = *root / "data";
  if (auto made = create_folders(data); !made) return std::unexpected(made.error());
  if (auto made = create_folders(thumbnails_directory(*root)); !made) return std::unexpected(made.error());

  const std::string path = (data / "archive.db").string();
  if (!is_valid_utf8(path)) return fail("Invalid path: " + path);

  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  CatalogueConnection db{std::unique_ptr<sqlite3, ConnectionCloser>(raw)};
  if (rc != SQLITE_OK) {
    if (!raw) return fail(sqlite3_errstr(rc));
    Error error = sqlite_error(raw);
    if ((rc & 0xff) == SQLITE_CANTOPEN) error.text += ": " + path;
    return std::unexpected(error);
  }
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_busy_timeout(raw, 5000) != SQLITE_OK) return std::unexpected(sqlite_error(raw));
  if (auto applied = apply_schema(db); !applied) return std::unexpected(applied.error());
  return db;
}

std::string normalize_path(std::string_view path) {
  static constexpr std::string_view kVerbatim = "\\\\?\\";
  std::string out;
  out.reserve(path.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = path.find(kVerbatim, pos);
    if (hit == std::string_view::npos) break;
    out.append(path.substr(pos, hit - pos));
    pos = hit + kVerbatim.size();
  }
  out.append(path.substr(pos));
  return out;
}
