// The indexing pass sends SQLite only the entries it would change; this proves the
// catalogue it leaves equal, row for row, to the one a plain upsert of every entry
// leaves, on random catalogues that include rows another program may have written.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/files.h"
#include "database/statement.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

// Every row and column of files; an indexed_at written by the pass reads "now".
std::vector<std::string> table_dump(CatalogueConnection& db) {
  return column_texts(db,
                      "SELECT id || '|' || quote(path) || '|' || quote(filename) || '|' || quote(extension) || '|' ||"
                      " quote(size_bytes) || '|' || quote(modified_at) || '|' ||"
                      " CASE WHEN indexed_at > 1000000 THEN 'now' ELSE quote(indexed_at) END || '|' ||"
                      " quote(deleted) || '|' || quote(thumbnail_path) FROM files ORDER BY id");
}

void plain_pass(CatalogueConnection& db, const std::vector<FileEntry>& entries) {
  exec_sql(db, "BEGIN");
  auto upserter = FileUpserter::prepare(db);
  ASSERT_TRUE(upserter);
  for (const FileEntry& e : entries) ASSERT_TRUE(upserter->upsert(e));
  exec_sql(db, "COMMIT");
}

// Runs the pass and checks the rows it says it inserted: the ids after the seed's.
void shipped_pass(CatalogueConnection& db, const std::vector<FileEntry>& entries) {
  const FileList list(entries);
  auto pass = IndexingPass::begin(db, list);
  ASSERT_TRUE(pass) << pass.error().text;
  for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_TRUE(pass->index(i));
  ASSERT_TRUE(pass->commit());
  const std::int64_t first_new = single_int(db, "SELECT IFNULL(MAX(id), 0) + 1 FROM seed");
  const std::int64_t last = single_int(db, "SELECT IFNULL(MAX(id), 0) FROM files");
  if (last < first_new) {
    EXPECT_FALSE(pass->inserted_rows());
  } else {
    ASSERT_TRUE(pass->inserted_rows());
    EXPECT_EQ(pass->inserted_rows()->first, first_new);
    EXPECT_EQ(pass->inserted_rows()->last, last);
  }
}

// A catalogue of rows over a small pool of paths: present, deleted, and odd rows
// (NULL or fractional sizes, NULL deleted flags, text times, a path stored as a blob).
void fill_random_catalogue(CatalogueConnection& db, std::mt19937& random, const std::vector<std::string>& pool) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (const std::string& path : pool) {
    if (pick(3) == 0) continue;  // not catalogued yet
    const std::string size = pick(8) == 0 ? "NULL" : pick(8) == 0 ? "5.5" : std::to_string(pick(3));
    const std::string time = pick(10) == 0 ? "'abc'" : std::to_string(1000 + pick(3));
    const std::string deleted = pick(8) == 0 ? "NULL" : pick(3) == 0 ? "1" : "0";
    const std::string stored = pick(20) == 0 ? "CAST('" + path + "' AS BLOB)" : "'" + path + "'";
    exec_sql(db,
             "INSERT INTO files (path, filename, extension, size_bytes, modified_at, indexed_at, deleted,"
             " thumbnail_path) VALUES (" +
                 stored + ", 'old', 'old', " + size + ", " + time + ", 7, " + deleted + ", 'thumb')");
  }
}

}  // namespace

TEST(IndexingPass, LeavesTheSameCatalogueAsUpsertingEveryEntry) {
  Sandbox sandbox;
  auto db = open_or_die();
  std::vector<std::string> pool;
  for (int folder = 0; folder < 4; ++folder) {
    for (int file = 0; file < 40; ++file)
      pool.push_back("/r/d" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt");
  }
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    exec_sql(db, "DELETE FROM files");
    fill_random_catalogue(db, random, pool);
    exec_sql(db, "DROP TABLE IF EXISTS seed; CREATE TABLE seed AS SELECT * FROM files");

    std::vector<FileEntry> entries;
    for (const std::string& path : pool) {
      if (random() % 4 == 0) continue;  // gone from the tree
      entries.push_back(entry(path, 1000 + static_cast<std::int64_t>(random() % 3), random() % 3));
    }
    std::shuffle(entries.begin(), entries.end(), random);

    plain_pass(db, entries);
    const std::vector<std::string> expected = table_dump(db);
    exec_sql(db, "DELETE FROM files; INSERT INTO files SELECT * FROM seed");
    shipped_pass(db, entries);
    ASSERT_EQ(table_dump(db), expected) << "seed " << seed;
  }
}

}  // namespace shelvora
