#pragma once
// Where the catalogue lives and how a connection to it is opened. A connection is
// used by one thread only and closed when its command or job ends.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "database/error.h"

struct ConnectionCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};

// One open SQLite connection to archive.db. Owns the handle; closing happens in the
// destructor, after every statement of the operations that used it was finalized.
struct CatalogueConnection {
  std::unique_ptr<sqlite3, ConnectionCloser> db;
  sqlite3* get() const { return db.get(); }
};

// The "Shelvora" folder under $APPDATA, else under the user's XDG data folder
// ($XDG_DATA_HOME, else $HOME/.local/share), else under the current directory.
// Created with its missing parents on every call.
Result<std::filesystem::path> data_root();

// data_root()/data/cache/thumbnails/images (not created here).
std::filesystem::path thumbnails_directory(const std::filesystem::path& root);

// Creates the data and thumbnail folders, opens (creating) archive.db, applies the
// schema and the one migration.
Result<CatalogueConnection> open_database();

// The text with every "\\?\" removed (non-overlapping, left to right).
std::string normalize_path(std::string_view path);

// strerror(e) followed by " (os error e)".
std::string os_error_text(int error_number);
