// The indexing pass sends SQLite only the entries it would change and inserts new
// paths plainly, and the sweep after it reads only the rows the pass found present
// and not walked; this proves the catalogue they leave equal, row for row, to the one
// a plain upsert of every entry and a sweep of every row leave, on random catalogues
// that include rows another program may have written, and on empty ones, which the
// pass fills before it makes their secondary indexes. None of the paths exists.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/files.h"
#include "database/statement.h"
#include "database/sweep.h"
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

// The schema as SQLite records it, but for where each table and index begins, and
// whether every index holds exactly the rows of its table.
std::vector<std::string> schema_dump(CatalogueConnection& db) {
  std::vector<std::string> dump =
      column_texts(db, "SELECT type || '|' || name || '|' || tbl_name || '|' || quote(sql) FROM sqlite_master"
                       " ORDER BY name");
  dump.push_back(column_texts(db, "PRAGMA integrity_check").at(0));
  return dump;
}

std::string outcome_of(const Status& status) { return status ? "swept" : status.error().text; }

// The plain scan: every entry upserted, then the sweep reading every present row.
// Gives the sweep's outcome: a row another program wrote may fail it part way.
void plain_scan(CatalogueConnection& db, const std::vector<FileEntry>& entries, std::string& swept) {
  exec_sql(db, "BEGIN");
  auto upserter = FileUpserter::prepare(db);
  ASSERT_TRUE(upserter);
  for (const FileEntry& e : entries) ASSERT_TRUE(upserter->upsert(e));
  exec_sql(db, "COMMIT");
  swept = outcome_of(mark_missing_files_deleted(db, FileList(entries)));
}

// The shipped scan: the pass, then the sweep over the pass's candidates alone.
void shipped_scan(CatalogueConnection& db, const std::vector<FileEntry>& entries, std::string& swept) {
  const FileList list(entries);
  auto pass = IndexingPass::begin(db, list);
  ASSERT_TRUE(pass) << pass.error().text;
  for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_TRUE(pass->index(i));
  ASSERT_TRUE(pass->commit());
  const auto candidates = pass->take_sweep_candidates();
  ASSERT_TRUE(candidates);
  swept = outcome_of(mark_missing_files_deleted(db, list, candidates));
}

// A catalogue of rows over a small pool of paths: present, deleted, and odd rows
// (NULL or fractional sizes, NULL deleted flags, text times, and with blobs a path
// stored as a blob, which the sweep fails on).
void fill_random_catalogue(CatalogueConnection& db, std::mt19937& random, const std::vector<std::string>& pool,
                           bool blobs) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (const std::string& path : pool) {
    if (pick(3) == 0) continue;  // not catalogued yet
    const std::string size = pick(8) == 0 ? "NULL" : pick(8) == 0 ? "5.5" : std::to_string(pick(3));
    const std::string time = pick(10) == 0 ? "'abc'" : std::to_string(1000 + pick(3));
    const std::string deleted = pick(8) == 0 ? "NULL" : pick(3) == 0 ? "1" : "0";
    const std::string stored = blobs && pick(20) == 0 ? "CAST('" + path + "' AS BLOB)" : "'" + path + "'";
    exec_sql(db,
             "INSERT INTO files (path, filename, extension, size_bytes, modified_at, indexed_at, deleted,"
             " thumbnail_path) VALUES (" +
                 stored + ", 'old', 'old', " + size + ", " + time + ", 7, " + deleted + ", 'thumb')");
  }
}

}  // namespace

TEST(IndexingPass, PassAndSweepLeaveTheSameCatalogueAsThePlainScan) {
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
    // Now and then an empty catalogue: a first scan.
    if (seed % 5 != 0) fill_random_catalogue(db, random, pool, seed % 4 == 0);
    exec_sql(db, "DROP TABLE IF EXISTS seed; CREATE TABLE seed AS SELECT * FROM files");
    const std::vector<std::string> schema = schema_dump(db);

    std::vector<FileEntry> entries;
    for (const std::string& path : pool) {
      if (random() % 4 == 0) continue;  // gone from the tree
      entries.push_back(entry(path, 1000 + static_cast<std::int64_t>(random() % 3), random() % 3));
    }
    std::shuffle(entries.begin(), entries.end(), random);

    std::string plain_swept, shipped_swept;
    plain_scan(db, entries, plain_swept);
    const std::vector<std::string> expected = table_dump(db);
    exec_sql(db, "DELETE FROM files; INSERT INTO files SELECT * FROM seed");
    shipped_scan(db, entries, shipped_swept);
    ASSERT_EQ(table_dump(db), expected) << "seed " << seed;
    ASSERT_EQ(shipped_swept, plain_swept) << "seed " << seed;
    ASSERT_EQ(schema_dump(db), schema) << "seed " << seed;
  }
}

}  // namespace shelvora
