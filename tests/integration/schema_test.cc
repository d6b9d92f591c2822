/*
 * Opens real SQLite catalogues and checks what opening makes of a fresh profile and of an older
 * file, how statements report misuse, and how two connections meet at a write lock. Each test
 * creates its Sandbox before the first open, because the open calls take no path and must land in
 * the sandbox's profile. Failures are compared by their full text, so a change of wording in the
 * database layer shows up here.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "database/data_folder.h"
#include "database/folders.h"
#include "database/statement.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

TEST(OpenDatabase, CreatesTheLayoutTablesAndIndexesOnAFreshProfile) {
  Sandbox sandbox;
  auto db = open_or_die();
  EXPECT_TRUE(fs::is_regular_file(sandbox.database_path()));
  EXPECT_TRUE(fs::is_directory(sandbox.thumbnails_dir()));
  EXPECT_EQ(
      column_texts(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
      (std::vector<std::string>{"archive_entries", "archive_listings", "files", "folders", "scan_roots"}));
  // The prefix leaves out the indexes SQLite makes by itself for UNIQUE and PRIMARY KEY, whose
  // names start with sqlite_autoindex.
  EXPECT_EQ(column_texts(db, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name"),
            (std::vector<std::string>{"idx_archive_entries_path", "idx_files_filename", "idx_files_path",
                                      "idx_files_sha256"}));
  EXPECT_EQ(single_int(db, "PRAGMA page_size"), 16384);
  // The rejected migration leaves one thumbnail_failed column, as the batch made it.
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM pragma_table_info('files') WHERE name='thumbnail_failed'"), 1);
  // Opening again changes nothing and succeeds.
  auto again = open_database();
  // The first connection is still open here, so this also covers two connections to one catalogue.
  ASSERT_TRUE(again) << again.error().text;
}

TEST(OpenDatabase, AddsThumbnailFailedToAnOlderCatalogue) {
  Sandbox sandbox;
  // sqlite3_open creates a missing file but not the folders above it.
  fs::create_directories(sandbox.database_path().parent_path());
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(utf8_from_path(sandbox.database_path()).c_str(), &raw), SQLITE_OK);
    // Takes ownership of the raw handle, so the old catalogue is closed at the end of this block,
    // before it is opened again below.
    CatalogueConnection old{std::unique_ptr<sqlite3, ConnectionCloser>(raw)};
    // The table lacks thumbnail_failed and holds one row, which shows what the added column gives
    // to rows that were there before.
    exec_sql(old,
             "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, filename TEXT NOT NULL,"
             " extension TEXT, size_bytes INTEGER, modified_at INTEGER, indexed_at INTEGER, sha256 TEXT,"
             " thumbnail_path TEXT, deleted INTEGER DEFAULT 0);"
             "INSERT INTO files (path, filename, size_bytes, modified_at) VALUES ('/old/a.png', 'a.png', 1, 2);");
  }
  auto db = open_or_die();
  // The old row must read 0, not NULL.
  EXPECT_EQ(column_texts(db, "SELECT thumbnail_failed FROM files"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='folders'"), 1);
  EXPECT_EQ(single_int(db, "PRAGMA page_size"), 4096);  // the page size it was made with
}

TEST(Statements, CheckParameterCountAndRowsFromWrites) {
  Sandbox sandbox;
  auto db = open_or_die();
  auto stmt = Statement::prepare(db, "SELECT ?1, ?2");
  ASSERT_TRUE(stmt);
  // Two placeholders and one value: the count is checked when binding, before the statement runs.
  EXPECT_EQ(stmt->bind_all({std::int64_t{1}}).error().text,
            "Wrong number of parameters passed to query. Got 1, needed 2");
  EXPECT_EQ(execute_statement(db, "SELECT 1").error().text, "Execute returned results - did you mean to call query?");
  EXPECT_EQ(execute_statement(db, "SELEC 1").error().text, "near \"SELEC\": syntax error");
}

TEST(Statements, ReadersRefuseOtherStorageClassesAndBadText) {
  Sandbox sandbox;
  auto db = open_or_die();
  // One column for each refusal: a real number, a text whose second byte 0xFF can never occur in
  // UTF-8, and NULL. The bad byte follows a valid 'A', hence index 1 in the message.
  auto stmt = Statement::prepare(db, "SELECT 1.5 AS ratio, CAST(x'41ff' AS TEXT) AS name, NULL AS gone");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->read_int64(0).error().text, "Invalid column type Real at index: 0, name: ratio");
  EXPECT_EQ(stmt->read_text(1).error().text,
            "Conversion error from type Text at index: 1, invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(stmt->read_text(2).error().text, "Invalid column type Null at index: 2, name: gone");
  // The same NULL that read_text refuses is a plain empty value for the optional reader.
  EXPECT_EQ(*stmt->read_optional_text(2), std::nullopt);
}

// SQLite's busy.test in small: a writer on a second connection waits out the
// 5000 ms busy timeout and then fails with SQLite's own text.
TEST(Locking, AWriteWaitsForTheBusyTimeoutThenReportsDatabaseIsLocked) {
  Sandbox sandbox;
  auto holder = open_or_die();
  // BEGIN IMMEDIATE takes the write lock at once, and it is held until the COMMIT at the end of
  // the test.
  exec_sql(holder, "BEGIN IMMEDIATE; INSERT INTO folders (path) VALUES ('/held');");
  auto other = open_database();  // opening during the write transaction works
  ASSERT_TRUE(other) << other.error().text;
  EXPECT_TRUE(get_folders(*other));  // and so does a read
  const auto start = std::chrono::steady_clock::now();
  auto write = add_folder(*other, "/blocked");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().text, "database is locked");
  // The bound lies 500 ms under the timeout, to leave room for SQLite's own timing. A write that
  // failed without waiting would fall far below it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  exec_sql(holder, "COMMIT");
}

}  // namespace shelvora
