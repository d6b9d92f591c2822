// The search text preparation and the file search statement, against a real SQLite
// catalogue in memory. Input: a query, up to four folders and the paths of the rows,
// cut from the bytes by FuzzedDataProvider.
// Holds for every input: the prepared text is valid UTF-8, has no white space at
// either end and prepares to itself; the statement compiles, has exactly its
// parameters, runs to its end, and returns only rows under a listed folder (none
// when no folder is listed); with an empty query it returns every such row (up to its
// limit).

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <set>
#include <string>
#include <vector>

#include "base/unicode_properties.h"
#include "base/unicode_text.h"
#include "base/utf8.h"
#include "database/lower_function.h"
#include "database/schema.h"
#include "database/search_statement.h"
#include "fuzz/fuzz_support.h"

using namespace shelvora;

namespace {

using fuzz_support::check;

bool is_white_space_at(std::string_view text, bool at_end) {
  if (text.empty()) return false;
  std::size_t i = 0;
  int last = -1;
  while (i < text.size()) {
    const int code_point = next_code_point(text, i);
    if (!at_end) return code_point >= 0 && is_white_space(char32_t(code_point));
    last = code_point;
  }
  return last >= 0 && is_white_space(char32_t(last));
}

std::string without_trailing_slashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

bool under_some_folder(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const std::string base = without_trailing_slashes(folder);
    if (path == base ||
        (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/'))
      return true;
  }
  return false;
}

CatalogueConnection& catalogue() {
  static CatalogueConnection db = [] {
    sqlite3* raw = nullptr;
    check(sqlite3_open(":memory:", &raw) == SQLITE_OK, "no in-memory database");
    CatalogueConnection made{std::unique_ptr<sqlite3, ConnectionCloser>(raw)};
    check(apply_schema(made).has_value(), "schema not applied");
    check(register_lower_functions(raw).has_value(), "search functions not registered");
    return made;
  }();
  return db;
}

sqlite3_stmt* prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(catalogue().get(), sql.c_str(), int(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) std::fprintf(stderr, "%s\n%s\n", sqlite3_errmsg(catalogue().get()), sql.c_str());
  check(rc == SQLITE_OK, "statement does not compile");
  return statement;
}

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  check(sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK,
        "bind failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string query = input.ConsumeRandomLengthString(256);
  std::vector<std::string> folders(input.ConsumeIntegralInRange<int>(0, 4));
  for (std::string& folder : folders) folder = input.ConsumeRandomLengthString(64);
  std::set<std::string> paths;
  while (input.remaining_bytes() > 0 && paths.size() < 32) {
    std::string path = input.ConsumeRandomLengthString(64);
    if (!path.ends_with('/')) paths.insert(std::move(path));  // a file's path never ends in '/'
  }

  const std::string prepared = prepare_search_fragment(query);
  check(is_valid_utf8(prepared), "prepared text is not UTF-8");
  check(!is_white_space_at(prepared, false) && !is_white_space_at(prepared, true), "white space left at an end");
  check(prepare_search_fragment(prepared) == prepared, "preparing twice changes the text");

  const FileSearchStatement search = build_file_search(prepared, folders);
  check(search.parameters.size() == folders.size() + (prepared.empty() ? 0 : 1), "one parameter per part");

  CatalogueConnection& db = catalogue();
  sqlite3_exec(db.get(), "BEGIN; DELETE FROM files;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = prepare("INSERT INTO files (path, filename, modified_at) VALUES (?1, ?1, 0)");
  for (const std::string& path : paths) {
    bind_text(insert, 1, path);
    check(sqlite3_step(insert) == SQLITE_DONE, "insert failed");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);

  sqlite3_stmt* statement = prepare(search.sql);
  check(sqlite3_bind_parameter_count(statement) == int(search.parameters.size()), "placeholders and parameters differ");
  for (std::size_t i = 0; i < search.parameters.size(); ++i) bind_text(statement, int(i + 1), search.parameters[i]);
  std::size_t found = 0;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    ++found;
    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, 0));
    const std::string path(text ? text : "", std::size_t(sqlite3_column_bytes(statement, 0)));
    check(paths.count(path) == 1, "a row that was never written");
    check(under_some_folder(path, folders), "a row outside every listed folder");
  }
  check(rc == SQLITE_DONE, "the search did not run to its end");
  sqlite3_finalize(statement);
  if (prepared.empty()) {
    std::size_t expected = 0;
    for (const std::string& path : paths) expected += under_some_folder(path, folders);
    check(found == std::min<std::size_t>(expected, 250), "a row under a listed folder was not found");
  }
  sqlite3_exec(db.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
  return 0;
}
