/*
 * Opens the SQLite catalogue in one of two ways, both through open_catalogue_file, which sets up
 * the handle. open_database makes the folders, lets SQLite create the file and applies the schema;
 * open_existing_catalogue does none of this, so a missing file is an error there.
 */
#include "database/connection.h"

#include "base/disk_path.h"
#include "base/path_text.h"
#include "base/utf8.h"
#include "database/data_folder.h"
#include "database/lower_function.h"
#include "database/schema.h"

namespace shelvora {

namespace {

Result<CatalogueConnection> open_catalogue_file(const std::string& path, int flags) {
  if (!is_valid_utf8(path)) return fail("Invalid path: " + path);
  sqlite3* raw = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
  // once.
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite usually hands back a handle even when opening fails, and it must be closed; owning it
  // before rc is checked covers every return.
  CatalogueConnection db{std::unique_ptr<sqlite3, ConnectionCloser>(raw)};
  if (rc != SQLITE_OK) {
    if (!raw) return fail(sqlite3_errstr(rc));
    Error error = sqlite_error(raw);
    // The low byte holds the primary code: 526 & 0xff is 14, SQLITE_CANTOPEN.
    if ((rc & 0xff) == SQLITE_CANTOPEN) error.text += ": " + path;
    return std::unexpected(error);
  }
  sqlite3_extended_result_codes(raw, 1);
  // A locked catalogue is retried for up to five seconds before SQLITE_BUSY is returned.
  if (sqlite3_busy_timeout(raw, 5000) != SQLITE_OK) return std::unexpected(sqlite_error(raw));
  // SQL functions belong to one connection, so each new one registers them again.
  if (auto registered = register_lower_functions(raw); !registered) return std::unexpected(registered.error());
  return db;
}

}  // namespace

Result<CatalogueConnection> open_database() {
  auto root = data_root_path();
  if (!root) return std::unexpected(root.error());
  const std::filesystem::path file = catalogue_path(*root);
  Status made = create_folders(file.parent_path());
  if (made) made = create_folders(thumbnails_directory(*root));
  // A catalogue that is there still answers when its folders cannot be made (a
  // read-only disk): reading needs none of them, and work that writes fails on its
  // own with the system's text.
  if (!made) {
    const std::optional<DiskEntry> there = look_up_disk_path(utf8_from_path(file));
    if (!there || there->kind != DiskEntry::Kind::file) return std::unexpected(made.error());
  }
  auto db = open_catalogue_file(utf8_from_path(file), SQLITE_OPEN_CREATE);
  if (!db) return std::unexpected(db.error());
  if (auto applied = apply_schema(*db); !applied) return std::unexpected(applied.error());
  return db;
}

Result<CatalogueConnection> open_existing_catalogue() {
  auto root = data_root_path();
  if (!root) return std::unexpected(root.error());
  return open_existing_catalogue(utf8_from_path(catalogue_path(*root)));
}

Result<CatalogueConnection> open_existing_catalogue(const std::string& path) { return open_catalogue_file(path, 0); }

}  // namespace shelvora
