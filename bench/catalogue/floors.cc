/*
 * Fills a bare table and drains queries to their last row through the SQLite C API. The write path
 * opens a new database, creates the table and binds each entry to one statement inside a single
 * transaction, which is rolled back if an insert fails. Both read functions share a helper that
 * prepares the SQL and binds the text parameters, then step the statement themselves.
 */
#include "bench/catalogue/floors.h"

#include <sqlite3.h>

#include <filesystem>

namespace shelvora {

namespace bench {
namespace {

constexpr std::string_view kCreate = R"(
    CREATE TABLE plain_files (
        path TEXT,
        filename TEXT,
        extension TEXT,
        size_bytes INTEGER,
        modified_at INTEGER,
        indexed_at INTEGER,
        deleted INTEGER
    ))";

constexpr std::string_view kInsert = R"(
    INSERT INTO plain_files (path, filename, extension, size_bytes, modified_at, indexed_at, deleted)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0))";

// Written after each read so the column reads cannot be optimised away.
volatile std::uint64_t checksum_sink = 0;

Status run(CatalogueConnection& db, std::string_view sql) { return execute_statement(db, sql); }

// Expects an open transaction: without one, each step would commit on its own and those commits
// would be timed too.
Status insert_all(CatalogueConnection& db, const std::vector<FileEntry>& entries) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), kInsert.data(), static_cast<int>(kInsert.size()), &raw, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db.get()));
  }
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> insert(raw, &sqlite3_finalize);
  const sqlite3_int64 now = static_cast<sqlite3_int64>(std::time(nullptr));
  for (const FileEntry& e : entries) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. That holds because
    // entries stays unchanged until this row's step has run.
    sqlite3_bind_text64(raw, 1, e.path.data(), e.path.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text64(raw, 2, e.filename.data(), e.filename.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (e.extension) {
      sqlite3_bind_text64(raw, 3, e.extension->data(), e.extension->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
      // sqlite3_reset keeps the bindings, so a row without an extension has to bind null itself;
      // otherwise it would be stored with an earlier row's extension.
      sqlite3_bind_null(raw, 3);
    }
    sqlite3_bind_int64(raw, 4, static_cast<sqlite3_int64>(e.size_bytes));
    sqlite3_bind_int64(raw, 5, e.modified_at);
    sqlite3_bind_int64(raw, 6, now);
    if (sqlite3_step(raw) != SQLITE_DONE) return std::unexpected(sqlite_error(db.get()));
    sqlite3_reset(raw);
  }
  return {};
}

}  // namespace

Status insert_into_unindexed_table(const std::string& database_path, const std::vector<FileEntry>& entries) {
  std::error_code ec;
  // A leftover file would make kCreate fail, as it has no IF NOT EXISTS. A missing file is no
  // error here.
  std::filesystem::remove(database_path, ec);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(database_path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Takes ownership before rc is looked at, because sqlite3_open_v2 usually gives a handle even
  // when it fails, and that handle must be closed too.
  CatalogueConnection db{std::unique_ptr<sqlite3, ConnectionCloser>(raw)};
  if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  if (auto made = run(db, kCreate); !made) return made;
  // A negative cache_size counts KiB: 65536 KiB is 64 MiB.
  if (auto cache = run(db, "PRAGMA cache_size = -65536"); !cache) return cache;
  if (auto begun = run(db, "BEGIN"); !begun) return begun;
  if (auto inserted = insert_all(db, entries); !inserted) {
    (void)run(db, "ROLLBACK");
    return inserted;
  }
  return run(db, "COMMIT");
}

namespace {

using StatementPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Result<StatementPtr> prepare_with_text(CatalogueConnection& db, std::string_view sql,
                                       const std::vector<std::string>& parameters) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db.get()));
  }
  StatementPtr stmt(raw, &sqlite3_finalize);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // The parameters outlive the statement, which ends with the caller's call.
    sqlite3_bind_text64(raw, static_cast<int>(i + 1), parameters[i].data(), parameters[i].size(), SQLITE_STATIC,
                        SQLITE_UTF8);
  }
  return stmt;
}

}  // namespace

Result<std::int64_t> read_count(CatalogueConnection& db, std::string_view sql,
                                const std::vector<std::string>& parameters) {
  auto stmt = prepare_with_text(db, sql, parameters);
  if (!stmt) return std::unexpected(stmt.error());
  if (sqlite3_step(stmt->get()) != SQLITE_ROW) return std::unexpected(sqlite_error(db.get()));
  return sqlite3_column_int64(stmt->get(), 0);
}

Result<std::int64_t> read_every_row(CatalogueConnection& db, std::string_view sql,
                                    const std::vector<std::string>& parameters) {
  auto stmt = prepare_with_text(db, sql, parameters);
  if (!stmt) return std::unexpected(stmt.error());
  sqlite3_stmt* raw = stmt->get();
  const int columns = sqlite3_column_count(raw);
  std::int64_t rows = 0;
  std::uint64_t checksum = 0;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < columns; ++i) {
      if (sqlite3_column_type(raw, i) == SQLITE_TEXT) {
        // Only the last byte is added: "a.pdf" adds 102, the code of 'f', and an empty text adds
        // 0. The length is asked for after sqlite3_column_text, so it counts the UTF-8 bytes of
        // that same buffer.
        const unsigned char* text = sqlite3_column_text(raw, i);
        const int n = sqlite3_column_bytes(raw, i);
        checksum += n > 0 ? text[n - 1] : 0u;
      } else {
        // A NULL reads as 0 here and leaves the checksum as it was.
        checksum += static_cast<std::uint64_t>(sqlite3_column_int64(raw, i));
      }
    }
  }
  // The loop also ends on an error, so only SQLITE_DONE proves that the row count is complete.
  if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(db.get()));
  checksum_sink = checksum;
  return rows;
}

}  // namespace bench

}  // namespace shelvora
