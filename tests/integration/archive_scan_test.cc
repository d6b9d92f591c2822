#include <gtest/gtest.h>

#include "tests/archives/archive_files.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/integration/scan_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

namespace fs = std::filesystem;

// "archive-name entry-path size" for every entry the catalogue holds, sorted.
std::vector<std::string> archive_rows(CatalogueConnection& db) {
  return sorted(column_texts(db,
                             "SELECT files.filename || ' ' || entry_path || ' ' || ifnull(entry_size_bytes, '?') "
                             "FROM archive_entries JOIN files ON files.id = archive_entries.archive_file_id"));
}

// The texts that say an archive is being read: one per read.
std::vector<std::string> reading_texts(const TestApp& app, std::size_t from) {
  std::vector<std::string> out;
  for (const std::string& text : texts_from(app, from)) {
    if (text.starts_with("Reading archives")) out.push_back(text);
  }
  return out;
}

std::vector<std::string> progress_texts_of_scan(TestApp& app, const fs::path& root) {
  const std::size_t from = app.sink->progress_texts().size();
  scan_and_wait(app, root);
  return texts_from(app, from);
}

void set_modified(const fs::path& path, int seconds_back) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_back));
}

}  // namespace

TEST(ScanArchives, ListsNewArchivesThenRereadsOnlyChangedOrRevivedOnes) {
  Sandbox sandbox;
  TestApp app;
  const fs::path root = sandbox.dir() / "tree";
  write_archive_file(root / "a.zip", ArchiveForm::zip, {file_entry("x.txt", "1"), file_entry("sub/y.txt", "22")});
  write_archive_file(root / "deep/b.tar.gz", ArchiveForm::tar_gz, {file_entry("z.txt", "333")});
  sandbox.write_file("tree/fake.zip", "text named like an archive");
  // A document that is a zip inside is no archive to list.
  write_archive_file(root / "report.docx", ArchiveForm::zip, {file_entry("word/document.xml", "<w/>")});
  sandbox.write_file("tree/plain.txt", "p");

  EXPECT_EQ(progress_texts_of_scan(app, root),
            (std::vector<std::string>{"Scanning " + root.string(), "Found 5 files", "Indexed 1 / 5", "Indexed 5 / 5",
                                      "Reading archives 1 / 3", "Reading archives 2 / 3", "Reading archives 3 / 3",
                                      "Scan complete"}));
  auto db = open_or_die();
  const std::vector<std::string> first = {"a.zip sub/y.txt 2", "a.zip x.txt 1", "b.tar.gz z.txt 3"};
  EXPECT_EQ(archive_rows(db), first);
  const std::vector<std::string> ids = column_texts(db, "SELECT id FROM archive_entries ORDER BY id");

  // Unchanged: nothing is read and no row is written again; the fake archive, which
  // has no entries, counts as read too.
  std::size_t from = app.sink->progress_texts().size();
  scan_and_wait(app, root);
  EXPECT_EQ(reading_texts(app, from), std::vector<std::string>{});
  EXPECT_EQ(texts_from(app, from).back(), "Scan complete");
  EXPECT_EQ(column_texts(db, "SELECT id FROM archive_entries ORDER BY id"), ids);

  // Changed: its entries are replaced. Gone: its row is flagged and its entries stay
  // in place, as the file's row does.
  write_archive_file(root / "a.zip", ArchiveForm::zip, {file_entry("x.txt", "1"), file_entry("new.txt", "4444")});
  set_modified(root / "a.zip", 100);
  fs::rename(root / "deep/b.tar.gz", sandbox.dir() / "b.tar.gz");
  from = app.sink->progress_texts().size();
  scan_and_wait(app, root);
  EXPECT_EQ(reading_texts(app, from), std::vector<std::string>{"Reading archives 1 / 1"});
  EXPECT_EQ(archive_rows(db), (std::vector<std::string>{"a.zip new.txt 4", "a.zip x.txt 1", "b.tar.gz z.txt 3"}));
  EXPECT_EQ(single_int(db, "SELECT deleted FROM files WHERE filename = 'b.tar.gz'"), 1);

  // Revived, even within the second it was listed in: read again.
  fs::rename(sandbox.dir() / "b.tar.gz", root / "deep/b.tar.gz");
  from = app.sink->progress_texts().size();
  scan_and_wait(app, root);
  EXPECT_EQ(reading_texts(app, from), std::vector<std::string>{"Reading archives 1 / 1"});
  EXPECT_EQ(single_int(db, "SELECT deleted FROM files WHERE filename = 'b.tar.gz'"), 0);
  EXPECT_EQ(archive_rows(db), (std::vector<std::string>{"a.zip new.txt 4", "a.zip x.txt 1", "b.tar.gz z.txt 3"}));
}

// A stop while archives are read keeps what was listed; the archives not listed to
// their end are read by the next scan, though their rows did not change.
TEST(ScanArchives, AStopWhileReadingArchivesLeavesTheRestToTheNextScan) {
  Sandbox sandbox;
  TestApp app;
  const fs::path root = sandbox.dir() / "tree";
  for (const char* name : {"one.zip", "two.zip", "three.zip"}) {
    write_archive_file(root / name, ArchiveForm::zip, {file_entry(std::string(name) + ".txt", "x")});
  }
  app.sink->on_event([&](const RecordedEvent& event) {
    if (event.payload == R"("Reading archives 2 / 3")") app.handle.state->scan_stop_requested.store(true);
  });
  std::vector<std::string> texts = progress_texts_of_scan(app, root);
  EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
            (std::vector<std::string>{"Reading archives 1 / 3", "Reading archives 2 / 3", "Scan stopped"}));
  auto db = open_or_die();
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM archive_entries"), 1);

  app.sink->on_event(nullptr);
  const std::size_t from = app.sink->progress_texts().size();
  scan_and_wait(app, root);
  EXPECT_EQ(reading_texts(app, from), (std::vector<std::string>{"Reading archives 1 / 2", "Reading archives 2 / 2"}));
  EXPECT_EQ(archive_rows(db),
            (std::vector<std::string>{"one.zip one.zip.txt 1", "three.zip three.zip.txt 1", "two.zip two.zip.txt 1"}));
}

}  // namespace shelvora
