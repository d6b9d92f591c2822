/*
 * Prepares SQL, binds values, steps through rows and reads columns, turning SQLite's result codes
 * into Status or Result. A run goes prepare, bind, then execute() for an effect, or step() and the
 * column readers for rows. A further run with new values needs reset() first, because SQLite
 * refuses bindings on a statement that has been stepped. Column readers need a current row, so
 * they follow a step() that returned true.
 */
#include "database/statement.h"

#include "base/utf8.h"

namespace shelvora {

Result<Statement> Statement::prepare(CatalogueConnection& db, std::string_view sql, bool persistent) {
  sqlite3_stmt* raw = nullptr;
  const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
  const int rc = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
  // Takes ownership before rc is looked at, so both ways out finalize the statement; after a
  // failed prepare raw is null and there is nothing to finalize.
  Statement stmt(db.get(), raw);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db.get()));
  return stmt;
}

Result<std::optional<Statement>> Statement::prepare_next(CatalogueConnection& db, std::string_view& sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()), 0, &raw, &tail);
  Statement stmt(db.get(), raw);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db.get()));
  // tail points into sql's own buffer, so the difference is the length consumed: "SELECT 1; SELECT
  // 2" loses 9 characters and leaves " SELECT 2". A failed prepare returns above and leaves sql
  // unmoved.
  sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
  if (!raw) return std::optional<Statement>{};
  return std::optional<Statement>(std::move(stmt));
}

Status Statement::bound(int rc) const {
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db_));
  return {};
}

Status Statement::bind_all(const std::vector<SqlValue>& values) {
  const int declared = sqlite3_bind_parameter_count(stmt_.get());
  // SQLite reports the highest parameter number, so a ?1 used twice counts once. Without this
  // check a parameter with no value would run as NULL.
  if (static_cast<int>(values.size()) != declared) {
    return fail("Wrong number of parameters passed to query. Got " + std::to_string(values.size()) + ", needed " +
                std::to_string(declared));
  }
  for (int i = 0; i < declared; ++i) {
    const SqlValue& value = values[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      rc = sqlite3_bind_null(stmt_.get(), i + 1);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt_.get(), i + 1, *number);
    } else {
      const auto& text = std::get<std::string>(value);
      // SQLITE_TRANSIENT makes SQLite copy the text, so values may be destroyed before the
      // statement runs; bind_text passes SQLITE_STATIC instead.
      rc = sqlite3_bind_text64(stmt_.get(), i + 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (auto ok = bound(rc); !ok) return ok;
  }
  return {};
}

Status Statement::bind_text(int index, std::string_view text) {
  return bound(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Status Statement::bind_int64(int index, std::int64_t value) {
  return bound(sqlite3_bind_int64(stmt_.get(), index, value));
}

Status Statement::bind_null(int index) { return bound(sqlite3_bind_null(stmt_.get(), index)); }

Status Statement::execute() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_DONE) return {};
  if (rc == SQLITE_ROW) return fail("Execute returned results - did you mean to call query?");
  return std::unexpected(sqlite_error(db_));
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  // Callers stop at false: another sqlite3_step would start the query again.
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(sqlite_error(db_));
}

void Statement::reset() {
  // The ignored code only repeats a failure the last step has already reported. sqlite3_reset
  // keeps the bindings, so the second call is needed to set them back to NULL.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace

Error Statement::column_type_error(int index) const {
  const char* name = sqlite3_column_name(stmt_.get(), index);
  // A NULL path in the second column gives "Invalid column type Null at index: 1, name: path".
  // SQLite may return a null name when memory runs out, and a null pointer must not reach the
  // string.
  return Error{std::string("Invalid column type ") + storage_class_name(sqlite3_column_type(stmt_.get(), index)) +
               " at index: " + std::to_string(index) + ", name: " + (name ? name : "")};
}

Result<std::int64_t> Statement::read_int64(int index) const {
  // Checked first because SQLite would convert silently, reading the text "12abc" as 12.
  if (sqlite3_column_type(stmt_.get(), index) != SQLITE_INTEGER) return std::unexpected(column_type_error(index));
  return sqlite3_column_int64(stmt_.get(), index);
}

Result<std::string> Statement::read_text(int index) const {
  if (sqlite3_column_type(stmt_.get(), index) != SQLITE_TEXT) return std::unexpected(column_type_error(index));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index));
  // The byte count is taken after sqlite3_column_text, so it measures the UTF-8 form; passing it
  // explicitly keeps a NUL inside the text.
  std::string text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), index)));
  if (auto fault = utf8_fault(text)) {
    return fail("Conversion error from type Text at index: " + std::to_string(index) + ", " + *fault);
  }
  return text;
}

Result<std::optional<std::string>> Statement::read_optional_text(int index) const {
  // NULL is tested first because read_text would reject it; an empty text still comes back as an
  // empty string.
  if (sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL) return std::optional<std::string>{};
  auto text = read_text(index);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

Status execute_statement(CatalogueConnection& db, std::string_view sql, const std::vector<SqlValue>& values) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_all(values); !bound) return bound;
  return stmt->execute();
}

// Compare the number only with one read on the same connection. That connection's own commits
// leave it unchanged, so the sweep can flag rows and still find its candidates current.
Result<std::int64_t> data_version(CatalogueConnection& db) {
  auto stmt = Statement::prepare(db, "PRAGMA data_version");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  return stmt->read_int64(0);
}

}  // namespace shelvora
