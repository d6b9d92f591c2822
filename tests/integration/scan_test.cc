#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/walk.h"
#include "database/catalogue_reset.h"
#include "database/files.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/integration/scan_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

TEST(Walk, WalksEachSubfolderAsSoonAsItIsMet) {
  Sandbox sandbox;
  const fs::path root = sandbox.dir() / "tree";
  for (const char* p : {"x1", "x2", "s/y1", "s/y2", "s/t/z1", "s/t/z2", "s/u/w", "r/q", "x3"}) {
    sandbox.write_file(fs::path("tree") / p, "");
  }
  const auto paths = paths_of(collect_files(root.string()));
  ASSERT_EQ(paths.size(), 9u);
  // Depth first: the files under any folder form one unbroken run of the list.
  for (const fs::path& folder : {fs::path("s"), fs::path("s") / "t", fs::path("s") / "u", fs::path("r")}) {
    // The folder's path with a closing separator.
    const std::string prefix = (root / folder / "").string();
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].starts_with(prefix)) at.push_back(i);
    }
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.back() - at.front() + 1, at.size()) << folder;
  }
}

TEST(ScanJob, IndexesATreeWithItsTextsAndFinalStatus) {
  Sandbox sandbox;
  TestApp app;
  const fs::path root = sandbox.dir() / "photos";
  sandbox.write_file("photos/a.png", "1");
  sandbox.write_file("photos/sub/b.JPG", "22");
  scan_and_wait(app, root);

  EXPECT_EQ(app.sink->events(), (std::vector<RecordedEvent>{
                                    {"scan-status", R"({"running":true})"},
                                    {"scan-progress", Json("Scanning " + root.string()).dump()},
                                    {"scan-progress", R"("Found 2 files")"},
                                    {"scan-progress", R"("Indexed 1 / 2")"},
                                    {"scan-progress", R"("Indexed 2 / 2")"},
                                    {"scan-progress", R"("Scan complete")"},
                                    {"scan-status", R"({"running":false})"},
                                }));
  EXPECT_EQ(app.call("get_folders"), Json::array({{{"id", 1}, {"path", root.string()}}}).dump());
  auto db = open_or_die();
  EXPECT_EQ(column_texts(db, "SELECT filename || ':' || extension || ':' || size_bytes FROM files ORDER BY filename"),
            (std::vector<std::string>{"a.png:png:1", "b.JPG:jpg:2"}));
  EXPECT_FALSE(app.handle.state->scan_running.load());
}

// A path with a NUL names no folder; the system would read it cut short at the NUL
// while the walk joined names to the whole text, listing the same folder for ever.
TEST(ScanJob, APathWithANulIsRefusedAndNamesNothingToTheWalk) {
  Sandbox sandbox;
  TestApp app;
  sandbox.write_file("t/sub/a.txt", "x");
  const std::string path = (sandbox.dir() / "t").string() + std::string("\0junk", 5);
  EXPECT_TRUE(collect_files(path).empty());
  EXPECT_EQ(app.call("scan_folder", Json{{"path", path}}.dump()), "err: invalid path: it contains a NUL character");
  EXPECT_TRUE(app.sink->events().empty());
  EXPECT_FALSE(app.handle.state->scan_running.load());
  EXPECT_EQ(app.call("get_folders"), "[]");
}

TEST(ScanJob, AMissingOrEmptyFolderIsListedAndFindsNothing) {
  Sandbox sandbox;
  TestApp app;
  fs::create_directories(sandbox.dir() / "empty");
  for (const fs::path& folder : {sandbox.dir() / "empty", sandbox.dir() / "missing"}) {
    const std::size_t from = app.sink->progress_texts().size();
    scan_and_wait(app, folder);
    EXPECT_EQ(texts_from(app, from),
              (std::vector<std::string>{"Scanning " + folder.string(), "Found 0 files", "Scan complete"}));
  }
  EXPECT_EQ(Json::parse(app.call("get_folders")).size(), 2u);
}

TEST(ScanJob, ARescanRefreshesChangedAddsNewAndFlagsRemovedFiles) {
  Sandbox sandbox;
  TestApp app;
  const fs::path root = sandbox.dir() / "docs";
  sandbox.write_file("docs/same.txt", "same");
  sandbox.write_file("docs/changed.txt", "old");
  sandbox.write_file("docs/removed.txt", "bye");
  sandbox.write_file("elsewhere/other.txt", "x");
  scan_and_wait(app, root);
  scan_and_wait(app, sandbox.dir() / "elsewhere");
  {
    auto db = open_or_die();
    exec_sql(db, "UPDATE files SET indexed_at = 1");
  }
  sandbox.write_file("docs/changed.txt", "longer now");
  sandbox.write_file("docs/added.txt", "new");
  fs::remove(root / "removed.txt");
  fs::remove(sandbox.dir() / "elsewhere" / "other.txt");  // under another folder: left to its own scan
  scan_and_wait(app, root);

  auto db = open_or_die();
  EXPECT_EQ(column_texts(db,
                         "SELECT filename || ' deleted=' || deleted || ' rewritten=' || (indexed_at > 1)"
                         " FROM files ORDER BY filename"),
            (std::vector<std::string>{"added.txt deleted=0 rewritten=1", "changed.txt deleted=0 rewritten=1",
                                      "other.txt deleted=0 rewritten=0", "removed.txt deleted=1 rewritten=0",
                                      "same.txt deleted=0 rewritten=0"}));
}

// A second folder whose files are all absent (a drive unplugged, a share offline) is
// not judged by a rescan of another folder, nor is a sibling whose name merely starts
// with the scanned folder's; its own rescan flags its files.
TEST(ScanJob, ARescanJudgesOnlyTheFilesUnderItsOwnFolder) {
  Sandbox sandbox;
  TestApp app;
  sandbox.write_file("photos/kept.txt", "x");
  sandbox.write_file("photos/removed.txt", "x");
  sandbox.write_file("photos2/sibling.txt", "x");
  sandbox.write_file("usb/one.txt", "x");
  sandbox.write_file("usb/sub/two.txt", "x");
  for (const char* folder : {"photos", "photos2", "usb"}) scan_and_wait(app, sandbox.dir() / folder);
  fs::remove(sandbox.dir() / "photos" / "removed.txt");
  fs::remove(sandbox.dir() / "photos2" / "sibling.txt");
  fs::remove_all(sandbox.dir() / "usb");

  auto flags = [] {
    auto db = open_or_die();
    return column_texts(db, "SELECT filename || ' deleted=' || deleted FROM files ORDER BY filename");
  };
  scan_and_wait(app, sandbox.dir() / "photos");
  EXPECT_EQ(flags(), (std::vector<std::string>{"kept.txt deleted=0", "one.txt deleted=0", "removed.txt deleted=1",
                                               "sibling.txt deleted=0", "two.txt deleted=0"}));
  const Json hits = Json::parse(app.call("search_files", R"({"query":".txt"})"));
  EXPECT_EQ(hits.size(), 4u) << hits.dump();

  scan_and_wait(app, sandbox.dir() / "usb");
  EXPECT_EQ(flags(), (std::vector<std::string>{"kept.txt deleted=0", "one.txt deleted=1", "removed.txt deleted=1",
                                               "sibling.txt deleted=0", "two.txt deleted=1"}));
}

TEST(ScanJob, AStopCommitsWhatWasIndexedAndSkipsTheSweep) {
  Sandbox sandbox;
  TestApp app;
  for (int i = 0; i < 1200; ++i) sandbox.write_file("big/f" + std::to_string(i) + ".txt", "x");
  {
    auto db = open_or_die();
    ASSERT_TRUE(upsert_file(db, entry("/vanished/long/ago.txt")));
  }
  // The stop arrives right after the first file was indexed and reported.
  app.sink->on_event([&](const RecordedEvent& e) {
    if (e.payload == R"("Indexed 1 / 1200")") (void)app.call("stop_scan");
  });
  scan_and_wait(app, sandbox.dir() / "big");
  const auto texts = app.sink->progress_texts();
  EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
            (std::vector<std::string>{"Indexed 1 / 1200", "Stopping scan...", "Scan stopped"}));
  auto db = open_or_die();
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files WHERE filename LIKE 'f%.txt'"), 1);
  EXPECT_EQ(single_int(db, "SELECT deleted FROM files WHERE path = '/vanished/long/ago.txt'"), 0);
  EXPECT_FALSE(app.handle.state->scan_stop_requested.load());
}

TEST(ScanJob, ASecondScanIsRefusedWhileOneRuns) {
  Sandbox sandbox;
  TestApp app;
  sandbox.write_file("first/a.txt", "x");
  sandbox.write_file("second/b.txt", "x");
  Gate gate;
  app.sink->on_event([&](const RecordedEvent& e) {
    if (e.payload == R"("Found 1 files")") gate.wait();
  });
  ASSERT_EQ(app.call("scan_folder", Json{{"path", (sandbox.dir() / "first").string()}}.dump()), "null");
  ASSERT_TRUE(gate.wait_until_reached());
  const std::size_t from = app.sink->events().size();
  EXPECT_EQ(app.call("scan_folder", Json{{"path", (sandbox.dir() / "second").string()}}.dump()), "null");
  auto events = app.sink->events();
  EXPECT_EQ(std::vector<RecordedEvent>(events.begin() + static_cast<std::ptrdiff_t>(from), events.end()),
            (std::vector<RecordedEvent>{{"scan-status", R"({"running":true})"},
                                        {"scan-progress", R"("Scan already running")"}}));
  gate.open();
  ASSERT_TRUE(app.sink->wait_for_status("scan-status", false));
  EXPECT_EQ(app.call("search_files", R"({"query":"b.txt"})"), "[]");
  EXPECT_EQ(Json::parse(app.call("get_folders")).size(), 1u);
}

// The scan is held after "Scanning" (before its walk) while something asks it to
// stop: a stop request ends the walk at once; a reset, here or through another
// connection (as another process would), takes the folder away, so the scan stops
// instead of indexing into the emptied catalogue.
TEST(ScanJob, AStopOrAResetDuringTheWalkEndsTheScanWithoutIndexing) {
  struct Case {
    std::string name;
    std::function<void(TestApp&)> interrupt;
    std::string found;
  };
  const Case cases[] = {
      {"stop_scan", [](TestApp& app) { ASSERT_EQ(app.call("stop_scan"), "null"); }, "Found 0 files"},
      {"reset here",
       [](TestApp& app) {
         const std::size_t from = app.sink->events().size();
         ASSERT_EQ(app.call("reset_database"), "null");
         ASSERT_TRUE(app.sink->wait_for_status("thumbnail-status", false, from));  // the reset's last event
       },
       "Found 3 files"},
      {"reset elsewhere",
       [](TestApp&) {
         auto other = open_or_die();
         ASSERT_TRUE(clear_catalogue(other));
       },
       "Found 3 files"},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    TestApp app;
    for (const char* name : {"a.txt", "sub/b.txt", "sub/c.txt"}) sandbox.write_file(fs::path("tree") / name, "x");
    const fs::path root = sandbox.dir() / "tree";
    // The hook may still run on the scan's thread after this iteration: it owns what it uses.
    auto gate = std::make_shared<Gate>();
    app.sink->on_event([gate, held = Json("Scanning " + root.string()).dump()](const RecordedEvent& e) {
      if (e.payload == held) gate->wait();
    });
    ASSERT_EQ(app.call("scan_folder", Json{{"path", root.string()}}.dump()), "null");
    ASSERT_TRUE(gate->wait_until_reached());
    c.interrupt(app);
    gate->open();
    // The scan's flag falls just before its last event (a reset sends a status of its own).
    ASSERT_TRUE(
        app.sink->wait_for([&](const std::vector<RecordedEvent>&) { return !app.handle.state->scan_running.load(); }));
    const auto texts = app.sink->progress_texts();
    const auto found = std::find(texts.begin(), texts.end(), c.found);
    EXPECT_NE(found, texts.end()) << c.name;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Scan stopped"), 1) << c.name;
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("Indexed"); }),
              0)
        << c.name;
    auto db = open_or_die();
    EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files"), 0) << c.name;
  }
}

}  // namespace shelvora
