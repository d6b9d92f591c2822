#pragma once
// One prepared statement, finalized when it goes out of scope. Operations declare it
// inside their own body, so it is finalized before the operation returns and long
// before the connection closes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "database/sqlite_handle.h"

namespace shelvora {

// A value bound to a positional parameter: NULL, a 64-bit integer or UTF-8 text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

class Statement {
 public:
  // persistent: the statement is kept for many runs (a whole pass), a hint to SQLite.
  static Result<Statement> prepare(CatalogueConnection& db, std::string_view sql, bool persistent = false);
  // Prepares the first statement of a batch and moves sql past it; nothing when
  // only white space or comments were left.
  static Result<std::optional<Statement>> prepare_next(CatalogueConnection& db, std::string_view& sql);

  // Binds values to ?1, ?2, ... after checking that their number matches the
  // statement's ("Wrong number of parameters passed to query. Got <given>, needed <declared>").
  Status bind_all(const std::vector<SqlValue>& values);
  // Binds one parameter (1-based) without copying: the text must outlive the next
  // reset().
  Status bind_text(int index, std::string_view text);
  Status bind_int64(int index, std::int64_t value);
  Status bind_null(int index);
  // Steps to completion; a row is a failure ("Execute returned results - did you mean to call query?").
  Status execute();
  // Advances to the next row: true for a row, false when done.
  Result<bool> step();
  // Clears the statement and its bindings for another run with new values.
  void reset();

  // For the store's own hot loops that read columns without copying them.
  sqlite3_stmt* raw() const { return stmt_.get(); }

  // Column readers: the stored value must have the expected storage class.
  Result<std::int64_t> read_int64(int index) const;
  Result<std::string> read_text(int index) const;
  Result<std::optional<std::string>> read_optional_text(int index) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
  };
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Status bound(int rc) const;
  Error column_type_error(int index) const;

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

// Prepares, binds and executes one statement run for its effect.
Status execute_statement(CatalogueConnection& db, std::string_view sql, const std::vector<SqlValue>& values = {});

// PRAGMA data_version: a number that changes whenever another connection commits.
Result<std::int64_t> data_version(CatalogueConnection& db);

// Runs a query and turns every row into a record with make_row; the first failure ends it.
template <class Record, class MakeRow>
Result<std::vector<Record>> query_all(CatalogueConnection& db, std::string_view sql,
                                      const std::vector<SqlValue>& values, MakeRow make_row) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_all(values); !bound) return std::unexpected(bound.error());
  std::vector<Record> records;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    Result<Record> record = make_row(*stmt);
    if (!record) return std::unexpected(record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace shelvora
