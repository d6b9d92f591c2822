#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/walk.h"
#include "base/disk_path.h"
#include "base/utf8.h"
#include "database/catalogue_reset.h"
#include "database/files.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Starts a scan and waits for its final status event.
void scan_and_wait(TestApp& app, const fs::path& folder) {
  const std::size_t from = app.sink->events().size();
  ASSERT_EQ(app.call("scan_folder", Json{{"path", folder.string()}}.dump()), "null");
  ASSERT_TRUE(app.sink->wait_for_status("scan-status", false, from));
}

std::vector<std::string> texts_from(const TestApp& app, std::size_t from) {
  auto all = app.sink->progress_texts();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

// A chain of folders deeper than the system's path limit, made and removed one
// level at a time relative to the level above (no full path is ever opened).
class DeepTree {
 public:
  static constexpr int kLevels = 24;
  DeepTree(const fs::path& base) : base_(base), name_(200, 'd') {
    FileDescriptor folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int level = 1; level <= kLevels; ++level) {
      EXPECT_EQ(::mkdirat(folder.get(), name_.c_str(), 0700), 0);
      folder = FileDescriptor(::openat(folder.get(), name_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      path_ += "/" + name_;
      levels_.push_back(FileDescriptor(::dup(folder.get())));
    }
  }
  ~DeepTree() {
    for (int level = kLevels; level >= 1; --level) {
      const int at = level == 1 ? AT_FDCWD : levels_[level - 2].get();
      FileDescriptor folder(::openat(levels_[level - 1].get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (DIR* dir = ::fdopendir(folder.release())) {
        while (const dirent* d = ::readdir(dir)) {
          if (d->d_type == DT_REG) ::unlinkat(::dirfd(dir), d->d_name, 0);
        }
        ::closedir(dir);
      }
      const std::string name = level == 1 ? (base_ / name_).string() : name_;
      ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
    }
  }
  // Writes a file at the level (1 = just under the base); returns its full path.
  std::string write(int level, const std::string& name) {
    FileDescriptor file(::openat(levels_[level - 1].get(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_TRUE(file);
    return base_.string() + path_.substr(0, std::size_t(level) * (name_.size() + 1)) + "/" + name;
  }
  void remove(int level, const std::string& name) { ::unlinkat(levels_[level - 1].get(), name.c_str(), 0); }

 private:
  fs::path base_;
  std::string name_;
  std::string path_;  // below the base
  std::vector<FileDescriptor> levels_;
};

}  // namespace

TEST(Walk, FindsRegularFilesOnlyAndNeverFollowsLinksBelowTheRoot) {
  Sandbox sandbox;
  const fs::path root = sandbox.dir() / "tree";
  sandbox.write_file("tree/top.txt", "1");
  sandbox.write_file("tree/a/one.jpg", "22");
  sandbox.write_file("tree/a/b/c/deep.bin", "333");
  sandbox.write_file("tree/Ünïcödé ✓/naïve.TXT", "4444");
  fs::create_directories(root / "empty");
  sandbox.write_file("outside/secret.txt", "x");
  fs::create_directory_symlink(sandbox.dir() / "outside", root / "link-to-folder");
  fs::create_symlink(root / "top.txt", root / "link-to-file");
  // Names that are not UTF-8 cannot be stored as text paths: left out with their contents.
  sandbox.write_file("tree/bad\xff.txt", "x");
  sandbox.write_file("tree/dir\xfe/inside.txt", "x");
  ASSERT_EQ(mkfifo((root / "a" / "pipe").c_str(), 0600), 0);

  const auto entries = collect_files(root.string());
  EXPECT_EQ(sorted(paths_of(entries)),
            sorted({(root / "top.txt").string(), (root / "a/one.jpg").string(), (root / "a/b/c/deep.bin").string(),
                    (root / "Ünïcödé ✓/naïve.TXT").string()}));
  for (const auto& e : entries) {
    if (e.filename != "naïve.TXT") continue;
    struct stat info;
    ASSERT_EQ(::stat(std::string(e.path).c_str(), &info), 0);
    EXPECT_EQ(e.extension, "txt");
    EXPECT_EQ(e.size_bytes, 4u);
    EXPECT_EQ(e.modified_at, info.st_mtim.tv_sec);
  }
}

TEST(Walk, TimesBefore1970BecomeZero) {
  Sandbox sandbox;
  const auto old = sandbox.write_file("tree/old.txt", "x");
  const timespec times[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  const auto entries = collect_files((sandbox.dir() / "tree").string());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].modified_at, 0);
}

TEST(Walk, WalksEachSubfolderAsSoonAsItIsMet) {
  Sandbox sandbox;
  const fs::path root = sandbox.dir() / "tree";
  for (const char* p : {"x1", "x2", "s/y1", "s/y2", "s/t/z1", "s/t/z2", "s/u/w", "r/q", "x3"}) {
    sandbox.write_file(fs::path("tree") / p, "");
  }
  const auto paths = paths_of(collect_files(root.string()));
  ASSERT_EQ(paths.size(), 9u);
  // Depth first: the files under any folder form one unbroken run of the list.
  for (const char* folder : {"/s/", "/s/t/", "/s/u/", "/r/"}) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].find(root.string() + folder) == 0) at.push_back(i);
    }
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.back() - at.front() + 1, at.size()) << folder;
  }
}

// Folders are listed on several threads; the list must come out exactly as a walk
// on one thread gives it. The reference is the standard library's own depth-first
// walk, which reads each folder in the order the file system lists it.
TEST(Walk, ListingOnSeveralThreadsKeepsTheOneThreadOrder) {
  Sandbox sandbox;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    const fs::path root = sandbox.dir() / ("tree" + std::to_string(seed));
    std::vector<fs::path> folders = {root};
    fs::create_directories(root);
    for (int i = 0; i < 150; ++i) {  // folders hang off random earlier ones: deep and wide
      folders.push_back(folders[random() % folders.size()] / ("d" + std::to_string(i)));
      fs::create_directory(folders.back());
    }
    for (int i = 0; i < 900; ++i) {
      std::ofstream(folders[random() % folders.size()] / ("f" + std::to_string(i) + ".Txt")) << std::string(i % 7, 'x');
    }
    fs::create_directory_symlink(folders[1], folders[2] / "link");
    std::ofstream(folders[3] / "bad\xff.txt") << "x";

    std::vector<std::string> expected;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      if (!is_valid_utf8(it->path().filename().string()))
        it.disable_recursion_pending();
      else if (!it->is_symlink() && it->is_regular_file())
        expected.push_back(it->path().string() + " " + std::to_string(it->file_size()));
    }
    ASSERT_GT(expected.size(), 800u);
    // Few folders held open: the rest are reopened through their ancestors.
    for (const auto& [helpers, kept] : {std::pair{0u, 0u}, {1u, 0u}, {3u, 0u}, {3u, 0u}, {3u, 2u}, {0u, 1u}}) {
      std::vector<std::string> walked;
      for (const FileEntryView e : collect_files_with_helpers(root.string(), nullptr, helpers, kept).files)
        walked.push_back(std::string(e.path) + " " + std::to_string(e.size_bytes));
      ASSERT_EQ(walked, expected) << "seed " << seed << ", helpers " << helpers << ", kept " << kept;
    }
    // A stop while the helpers list ends the walk with a beginning of the same list.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(200 * seed));
      stop = true;
    });
    const WalkResult stopped = collect_files_with_helpers(root.string(), &stop, 3);
    stopper.join();
    ASSERT_LE(stopped.files.size(), expected.size());
    for (std::size_t i = 0; i < stopped.files.size(); ++i) {
      ASSERT_EQ(std::string(stopped.files[i].path) + " " + std::to_string(stopped.files[i].size_bytes), expected[i]);
    }
    if (!stopped.stopped) {
      EXPECT_EQ(stopped.files.size(), expected.size());
    }
  }
}

TEST(Walk, FollowsTheRootAndTakesAFileOrNothing) {
  Sandbox sandbox;
  sandbox.write_file("real/in.txt", "x");
  fs::create_directory_symlink(sandbox.dir() / "real", sandbox.dir() / "root-link");
  EXPECT_EQ(paths_of(collect_files((sandbox.dir() / "root-link").string())),
            (std::vector<std::string>{(sandbox.dir() / "root-link" / "in.txt").string()}));
  const auto single = collect_files((sandbox.dir() / "real" / "in.txt").string());
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].filename, "in.txt");
  EXPECT_TRUE(collect_files((sandbox.dir() / "missing").string()).empty());
}

// Root reads every folder whatever its mode, so the unreadable folder is walked by a
// child process that gives up root first.
TEST(Walk, SkipsAFolderThatCannotBeOpened) {
  Sandbox sandbox;
  const fs::path root = sandbox.dir() / "tree";
  sandbox.write_file("tree/open/a.txt", "x");
  sandbox.write_file("tree/closed/b.txt", "x");
  fs::permissions(sandbox.dir(), fs::perms::all);
  for (const auto& p : fs::recursive_directory_iterator(sandbox.dir())) {
    fs::permissions(p.path(), p.is_directory() ? fs::perms::all : fs::perms::owner_all | fs::perms::others_read);
  }
  fs::permissions(root / "closed", fs::perms::none);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(2);
    std::string found;
    for (const FileEntryView e : collect_files(root.string())) found += std::string(e.path) + "\n";
    if (write(pipe_fds[1], found.data(), found.size()) < 0) _exit(3);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string found;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    found.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(found, (root / "open" / "a.txt").string() + "\n");
}

// The walk opens each folder relative to its parent and the sweep follows a long
// path one folder at a time, so both reach past the system's limit and agree.
TEST(ScanJob, WalksAndSweepsATreeDeeperThanThePathLimit) {
  Sandbox sandbox;
  TestApp app;
  fs::create_directories(sandbox.dir() / "deep");
  DeepTree tree(sandbox.dir() / "deep");
  const std::string shallow = tree.write(2, "shallow.txt");
  const std::string bottom = tree.write(DeepTree::kLevels, "bottom.txt");
  ASSERT_GT(bottom.size(), std::size_t(PATH_MAX));
  const std::string removed = tree.write(DeepTree::kLevels, "removed.txt");

  scan_and_wait(app, sandbox.dir() / "deep");
  EXPECT_EQ(texts_from(app, 1)[0], "Found 3 files");
  tree.remove(DeepTree::kLevels, "removed.txt");
  scan_and_wait(app, sandbox.dir() / "deep");

  auto db = open_or_die();
  EXPECT_EQ(column_texts(db, "SELECT deleted || ' ' || path FROM files ORDER BY filename"),
            (std::vector<std::string>{"0 " + bottom, "1 " + removed, "0 " + shallow}));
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
                                    {"scan-progress", "\"Scanning " + root.string() + "\""},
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

// On Linux "\\?\" is a legal part of a name: paths are stored as the file system
// gives them, so no two files merge, no row names a file that does not exist and a
// folder with that name is listed as itself.
TEST(ScanJob, KeepsPathsThatHoldAWindowsVerbatimMarker) {
  Sandbox sandbox;
  TestApp app;
  const std::string marker = R"(\\?\)";
  const std::pair<std::string, std::vector<std::string>> trees[] = {
      {"merge", {"x/same.txt", "x" + marker + "/same.txt"}},
      {"solo", {marker + "/solo.txt"}},
      {"named/" + marker, {"inside.txt"}},
  };
  std::vector<std::string> expected_files;
  std::vector<std::string> expected_folders;
  for (const auto& [root, files] : trees) {
    for (const std::string& file : files) {
      expected_files.push_back(sandbox.write_file(fs::path(root) / file, "x").string());
    }
    expected_folders.push_back((sandbox.dir() / root).string());
    const std::size_t from = app.sink->progress_texts().size();
    scan_and_wait(app, sandbox.dir() / root);
    EXPECT_EQ(texts_from(app, from)[1], "Found " + std::to_string(files.size()) + " files") << root;
  }
  auto db = open_or_die();
  EXPECT_EQ(sorted(column_texts(db, "SELECT path FROM files WHERE deleted = 0")), sorted(expected_files));
  std::vector<std::string> folders;
  for (const auto& folder : Json::parse(app.call("get_folders"))) folders.push_back(folder["path"]);
  EXPECT_EQ(sorted(folders), sorted(expected_folders));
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
  fs::remove(sandbox.dir() / "elsewhere" / "other.txt");  // under another folder: swept too
  scan_and_wait(app, root);

  auto db = open_or_die();
  EXPECT_EQ(column_texts(db,
                         "SELECT filename || ' deleted=' || deleted || ' rewritten=' || (indexed_at > 1)"
                         " FROM files ORDER BY filename"),
            (std::vector<std::string>{"added.txt deleted=0 rewritten=1", "changed.txt deleted=0 rewritten=1",
                                      "other.txt deleted=1 rewritten=0", "removed.txt deleted=1 rewritten=0",
                                      "same.txt deleted=0 rewritten=0"}));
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
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files WHERE path LIKE '%/big/%'"), 1);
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
