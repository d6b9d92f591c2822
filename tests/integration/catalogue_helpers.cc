/*
 * Opens the catalogue and runs plain SQL on it through SQLite's C interface, so tests can look at
 * stored rows directly. A failing statement is recorded as a test failure and the helper still
 * returns, while a catalogue that does not open ends the whole process. Single numbers are read as
 * text first and then converted.
 */
#include "tests/integration/catalogue_helpers.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/jobs/walk.h"

namespace shelvora {

CatalogueConnection open_or_die() {
  auto db = open_database();
  if (!db) {
    ADD_FAILURE() << db.error().text;
    std::abort();
  }
  return std::move(*db);
}

void exec_sql(CatalogueConnection& db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (message ? message : "?");
  }
  sqlite3_free(message);
}

std::vector<std::string> column_texts(CatalogueConnection& db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db.get());
    return out;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    // SQLite gives a null pointer for NULL, and its text lasts only until the next step, so it is
    // copied.
    out.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
  }
  sqlite3_finalize(stmt);
  return out;
}

std::int64_t single_int(CatalogueConnection& db, const std::string& sql) {
  auto texts = column_texts(db, sql);
  EXPECT_EQ(texts.size(), 1u) << sql;
  return texts.empty() ? -1 : std::stoll(texts[0]);
}

FileEntry entry(std::string path, std::int64_t modified_at, std::uint64_t size) {
  FileEntry e;
  // Windows separates folders with either slash.
  const char* separators = std::filesystem::path::preferred_separator == '\\' ? "/\\" : "/";
  // Without a separator, npos + 1 wraps to 0 and the whole path becomes the name.
  e.filename = path.substr(path.find_last_of(separators) + 1);
  e.extension = extension_of(e.filename);
  e.path = std::move(path);
  e.size_bytes = size;
  e.modified_at = modified_at;
  return e;
}

std::vector<std::string> paths_of(const FileList& entries) {
  std::vector<std::string> out;
  for (const FileEntryView e : entries) out.emplace_back(e.path);
  return out;
}

}  // namespace shelvora
