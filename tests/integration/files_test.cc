#include "database/files.h"

#include <fstream>

#include <gtest/gtest.h>

#include "database/path_separator.h"
#include "database/statement.h"
#include "database/sweep.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/odd_files.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

struct Row {
  std::string filename, extension, size, modified, indexed, deleted, thumbnail;
};

Row row_of(CatalogueConnection& db, const std::string& path) {
  auto texts = column_texts(
      db,
      "SELECT filename || '|' || IFNULL(extension,'NULL') || '|' || size_bytes || '|' || modified_at || '|' ||"
      " indexed_at || '|' || deleted || '|' || IFNULL(thumbnail_path,'NULL') FROM files WHERE path = '" +
          path + "'");
  EXPECT_EQ(texts.size(), 1u) << path;
  Row r;
  std::stringstream parts(texts.empty() ? "" : texts[0]);
  std::getline(parts, r.filename, '|');
  std::getline(parts, r.extension, '|');
  std::getline(parts, r.size, '|');
  std::getline(parts, r.modified, '|');
  std::getline(parts, r.indexed, '|');
  std::getline(parts, r.deleted, '|');
  std::getline(parts, r.thumbnail, '|');
  return r;
}

}  // namespace

TEST(UpsertFile, InsertsLeavesUnchangedRefreshesAndRevives) {
  Sandbox sandbox;
  auto db = open_or_die();
  ASSERT_TRUE(upsert_file(db, entry("/p/a.JPG", 100, 5)));
  Row inserted = row_of(db, "/p/a.JPG");
  EXPECT_EQ(inserted.filename, "a.JPG");
  EXPECT_EQ(inserted.extension, "jpg");
  EXPECT_EQ(inserted.deleted, "0");
  EXPECT_EQ(inserted.thumbnail, "NULL");
  EXPECT_NEAR(std::stoll(inserted.indexed), std::time(nullptr), 5);

  // A marker in indexed_at and thumbnail_path shows whether a later upsert wrote the row.
  exec_sql(db, "UPDATE files SET indexed_at = 1, thumbnail_path = '/t/file_1.jpg'");
  ASSERT_TRUE(upsert_file(db, entry("/p/a.JPG", 100, 5)));
  EXPECT_EQ(row_of(db, "/p/a.JPG").indexed, "1") << "an unchanged file must not be written";
  EXPECT_EQ(row_of(db, "/p/a.JPG").thumbnail, "/t/file_1.jpg");

  ASSERT_TRUE(upsert_file(db, entry("/p/a.JPG", 200, 5)));  // touched: new time, same size
  Row touched = row_of(db, "/p/a.JPG");
  EXPECT_EQ(touched.modified, "200");
  EXPECT_NE(touched.indexed, "1");
  EXPECT_EQ(touched.thumbnail, "NULL") << "a changed picture keeps its old thumbnail";

  exec_sql(db, "UPDATE files SET indexed_at = 1, deleted = 1, thumbnail_failed = 1");
  ASSERT_TRUE(upsert_file(db, entry("/p/a.JPG", 200, 5)));  // same size and time, but revived
  Row revived = row_of(db, "/p/a.JPG");
  EXPECT_EQ(revived.deleted, "0");
  EXPECT_NE(revived.indexed, "1");
  EXPECT_EQ(column_texts(db, "SELECT thumbnail_failed FROM files"), std::vector<std::string>{"0"})
      << "a revived picture is not tried again";
}

TEST(UpsertFile, ThePreparedOnceFormWritesTheSameRows) {
  Sandbox sandbox;
  auto db = open_or_die();
  {
    auto upserter = FileUpserter::prepare(db);
    ASSERT_TRUE(upserter);
    ASSERT_TRUE(upserter->upsert(entry("/p/notes.", 1, 2)));
    ASSERT_TRUE(upserter->upsert(entry("/p/.gitignore", 1, 2)));
    exec_sql(db, "UPDATE files SET indexed_at = 1");
    ASSERT_TRUE(upserter->upsert(entry("/p/notes.", 1, 2)));      // unchanged
    ASSERT_TRUE(upserter->upsert(entry("/p/.gitignore", 1, 3)));  // changed size
  }
  EXPECT_EQ(row_of(db, "/p/notes.").extension, "");
  EXPECT_EQ(row_of(db, "/p/notes.").indexed, "1");
  EXPECT_EQ(row_of(db, "/p/.gitignore").extension, "NULL");
  EXPECT_EQ(row_of(db, "/p/.gitignore").size, "3");
}

TEST(Sweep, FlagsEveryPresentRowWhoseFileIsGone) {
  Sandbox sandbox;
  auto db = open_or_die();
  const auto kept = sandbox.write_file("tree/kept.txt", "x");
  const auto gone = sandbox.write_file("tree/gone.txt", "x");
  std::vector<std::filesystem::path> files = {kept, gone};
  std::vector<std::string> flagged = {"gone.txt", "junk.txt", "was.txt"};
  // A link is looked through: to a file, it is present; leading nowhere, gone.
  if (make_symbolic_link(kept, sandbox.dir() / "tree" / "link-to-kept") &&
      make_symbolic_link(sandbox.dir() / "nowhere", sandbox.dir() / "tree" / "dangling")) {
    files.insert(files.end(), {sandbox.dir() / "tree" / "link-to-kept", sandbox.dir() / "tree" / "dangling"});
    flagged.insert(flagged.begin(), "dangling");
  }
  for (const auto& p : files) ASSERT_TRUE(upsert_file(db, entry(p.string())));
  ASSERT_TRUE(upsert_file(db, entry("/somewhere/never/was.txt")));
  // A path with a NUL names no file, though the part before the NUL does.
  ASSERT_TRUE(upsert_file(db, entry(kept.string() + std::string("\0/junk.txt", 10))));
  std::filesystem::remove(gone);

  ASSERT_TRUE(mark_missing_files_deleted(db));
  EXPECT_EQ(column_texts(db, "SELECT filename FROM files WHERE deleted = 1 ORDER BY filename"), flagged);
}

// Thousands of vanished files are flagged in batches; every one of them must end up
// flagged and committed, and present files must stay present.
TEST(Sweep, FlagsManyRowsAcrossBatches) {
  Sandbox sandbox;
  auto db = open_or_die();
  const auto present = sandbox.write_file("present.txt", "x");
  exec_sql(db, "BEGIN");
  for (int i = 0; i < 5000; ++i) {
    ASSERT_TRUE(upsert_file(db, entry("/gone/file" + std::to_string(i) + ".txt")));
    if (i == 2500) {
      ASSERT_TRUE(upsert_file(db, entry(present.string())));
    }
  }
  exec_sql(db, "COMMIT");
  ASSERT_TRUE(mark_missing_files_deleted(db));
  auto reader = open_or_die();  // what another connection sees is committed
  EXPECT_EQ(single_int(reader, "SELECT COUNT(*) FROM files WHERE deleted = 1"), 5000);
  EXPECT_EQ(column_texts(reader, "SELECT path FROM files WHERE deleted = 0"),
            (std::vector<std::string>{present.string()}));
}

TEST(Sweep, AFailingRowEndsTheSweepButKeepsWhatWasFlaggedBefore) {
  Sandbox sandbox;
  auto db = open_or_die();
  exec_sql(db, "BEGIN");
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(upsert_file(db, entry("/gone/f" + std::to_string(i))));
  exec_sql(db, "COMMIT");
  // A row written by another tool with a path that is no text.
  exec_sql(db, "INSERT INTO files (path, filename) VALUES (CAST(x'2fff' AS TEXT), 'bad')");
  auto swept = mark_missing_files_deleted(db);
  ASSERT_FALSE(swept);
  EXPECT_EQ(swept.error().text,
            "Conversion error from type Text at index: 1, invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files WHERE deleted = 1"), 3000);
}

// Given the scanned folder, the sweep judges the rows under it alone, by the search's
// folder rule: the folder itself (a file given as the folder) and what continues it
// after a separator, not a sibling whose name starts the same. The same whether it
// reads the pass's candidates, reads every row because another connection wrote
// since the pass, or has no candidates at all.
TEST(Sweep, GivenAFolderJudgesOnlyTheRowsUnderIt) {
  auto path = [](std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* part : parts) out += std::string(1, kPathSeparator) + part;
    return out;
  };
  const std::string folder = path({"gone", "a"});
  const std::vector<std::string> under = {folder, path({"gone", "a", "f1"}), path({"gone", "a", "sub", "f2"})};
  const std::vector<std::string> outside = {path({"gone", "ab", "f3"}), path({"gone", "b", "f4"}),
                                            path({"gone", "a"}) + "b"};
  enum class Candidates { fresh, stale, none };
  for (const Candidates kind : {Candidates::fresh, Candidates::stale, Candidates::none}) {
    Sandbox sandbox;
    auto db = open_or_die();
    for (const auto& p : outside) ASSERT_TRUE(upsert_file(db, entry(p)));
    for (const auto& p : under) ASSERT_TRUE(upsert_file(db, entry(p)));
    const FileList walked;
    std::optional<SweepCandidates> candidates;
    if (kind != Candidates::none) {
      auto pass = IndexingPass::begin(db, walked, folder + std::string(1, kPathSeparator));
      ASSERT_TRUE(pass);
      ASSERT_TRUE(pass->commit());
      candidates = pass->take_sweep_candidates();
      ASSERT_TRUE(candidates);
      EXPECT_EQ(candidates->ids, (std::vector<std::int64_t>{4, 5, 6}));
    }
    if (kind == Candidates::stale) {
      auto other = open_or_die();
      exec_sql(other, "UPDATE files SET indexed_at = 1");
    }
    ASSERT_TRUE(mark_missing_files_deleted(db, walked, candidates, folder));
    EXPECT_EQ(column_texts(db, "SELECT path FROM files WHERE deleted = 1 ORDER BY id"), under)
        << static_cast<int>(kind);
  }
}

// After a pass the sweep reads only the present rows the walk did not list, but only
// while no other connection has written since the commit: after a reset and new rows
// from another program, other rows may name files that are gone.
TEST(Sweep, ReadsOnlyThePassCandidatesWhileNoOtherConnectionHasWritten) {
  for (const bool other_writes : {false, true}) {
    Sandbox sandbox;
    auto db = open_or_die();
    ASSERT_TRUE(upsert_file(db, entry("/before/gone.txt")));
    std::vector<FileEntry> walked;
    for (int i = 0; i < 3000; ++i) walked.push_back(entry("/walked/f" + std::to_string(i)));
    const FileList list(walked);
    auto pass = IndexingPass::begin(db, list);
    ASSERT_TRUE(pass);
    for (std::size_t i = 0; i < list.size(); ++i) ASSERT_TRUE(pass->index(i));
    ASSERT_TRUE(pass->commit());
    const auto candidates = pass->take_sweep_candidates();
    ASSERT_TRUE(candidates);
    EXPECT_EQ(candidates->ids, std::vector<std::int64_t>{1});
    if (other_writes) {
      auto other = open_or_die();
      exec_sql(other,
               "DELETE FROM files; INSERT INTO files (id, path, filename) VALUES"
               " (1, '/before/gone.txt', 'gone.txt'), (1500, '/other/gone.txt', 'gone.txt')");
    }
    ASSERT_TRUE(mark_missing_files_deleted(db, list, candidates));
    const std::vector<std::string> expected = other_writes
                                                  ? std::vector<std::string>{"/before/gone.txt", "/other/gone.txt"}
                                                  : std::vector<std::string>{"/before/gone.txt"};
    EXPECT_EQ(column_texts(db, "SELECT path FROM files WHERE deleted = 1 ORDER BY id"), expected);
  }
}

}  // namespace shelvora
