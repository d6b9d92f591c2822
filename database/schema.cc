#include "database/schema.h"

#include "database/statement.h"

namespace shelvora {

namespace {

// These texts are what SQLite records in the schema table; keep them byte for byte.
constexpr std::string_view kSchema = R"(
CREATE TABLE IF NOT EXISTS scan_roots (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    enabled INTEGER DEFAULT 1
);

CREATE TABLE IF NOT EXISTS files (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    filename TEXT NOT NULL,
    extension TEXT,
    size_bytes INTEGER,
    modified_at INTEGER,
    indexed_at INTEGER,
    sha256 TEXT,
    thumbnail_path TEXT,
    thumbnail_failed INTEGER NOT NULL DEFAULT 0,
    deleted INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS archive_entries (
    id INTEGER PRIMARY KEY,
    archive_file_id INTEGER NOT NULL,
    entry_path TEXT NOT NULL,
    entry_size_bytes INTEGER,
    FOREIGN KEY (archive_file_id) REFERENCES files(id),
    UNIQUE (archive_file_id, entry_path)
);

CREATE TABLE IF NOT EXISTS archive_listings (
    archive_file_id INTEGER PRIMARY KEY,
    size_bytes INTEGER,
    modified_at INTEGER,
    indexed_at INTEGER
);

CREATE TABLE IF NOT EXISTS folders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    path TEXT NOT NULL UNIQUE,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_archive_entries_path ON archive_entries(entry_path);
CREATE INDEX IF NOT EXISTS idx_files_path ON files(path);
CREATE INDEX IF NOT EXISTS idx_files_sha256 ON files(sha256);
CREATE INDEX IF NOT EXISTS idx_files_filename ON files(filename);
)";

// A catalogue made now gets 16 KiB pages instead of SQLite's 4 KiB: with a
// million rows under four indexes, a first scan's inserts and a search's pass
// over every row ran about 15 % faster. A catalogue that has tables keeps the
// page size it was made with (SQLite ignores the setting then).
constexpr std::string_view kPageSize = "PRAGMA page_size = 16384";

// Databases made before thumbnail_failed existed lack the column; on current ones
// SQLite rejects this (duplicate column) and the rejection is expected.
constexpr std::string_view kMigration = "ALTER TABLE files ADD COLUMN thumbnail_failed INTEGER NOT NULL DEFAULT 0";

}  // namespace

Status apply_schema(CatalogueConnection& db) {
  if (auto sized = execute_statement(db, kPageSize); !sized) return sized;
  std::string_view rest = kSchema;
  while (!rest.empty()) {
    auto stmt = Statement::prepare_next(db, rest);
    if (!stmt) return std::unexpected(stmt.error());
    if (!*stmt) break;  // only white space was left
    if (auto done = (*stmt)->execute(); !done) return done;
  }
  (void)execute_statement(db, kMigration);
  return {};
}

}  // namespace shelvora
