#include "database/connection.h"

#include "base/path_text.h"
#include "base/utf8.h"
#include "database/data_folder.h"
#include "database/schema.h"

namespace shelvora {

namespace {

Result<CatalogueConnection> open_catalogue_file(const std::filesystem::path& file, int flags) {
  const std::string path = utf8_from_path(file);
  if (!is_valid_utf8(path)) return fail("Invalid path: " + path);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  CatalogueConnection db{std::unique_ptr<sqlite3, ConnectionCloser>(raw)};
  if (rc != SQLITE_OK) {
    if (!raw) return fail(sqlite3_errstr(rc));
    Error error = sqlite_error(raw);
    if ((rc & 0xff) == SQLITE_CANTOPEN) error.text += ": " + path;
    return std::unexpected(error);
  }
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_busy_timeout(raw, 5000) != SQLITE_OK) return std::unexpected(sqlite_error(raw));
  return db;
}

}  // namespace

Result<CatalogueConnection> open_database() {
  auto root = data_root();
  if (!root) return std::unexpected(root.error());
  const std::filesystem::path data = *root / "data";
  if (auto made = create_folders(data); !made) return std::unexpected(made.error());
  if (auto made = create_folders(thumbnails_directory(*root)); !made) return std::unexpected(made.error());
  auto db = open_catalogue_file(data / "archive.db", SQLITE_OPEN_CREATE);
  if (!db) return std::unexpected(db.error());
  if (auto applied = apply_schema(*db); !applied) return std::unexpected(applied.error());
  return db;
}

Result<CatalogueConnection> open_existing_catalogue() {
  auto base = data_base();
  if (!base) return std::unexpected(base.error());
  return open_catalogue_file(*base / "Shelvora" / "data" / "archive.db", 0);
}

}  // namespace shelvora
