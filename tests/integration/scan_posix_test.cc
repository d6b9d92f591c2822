// The Linux walk: links, pipes, modes, names that are not UTF-8 and paths longer
// than the system's limit, and the listing on several threads.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/walk_posix.h"
#include "base/disk_path_posix.h"
#include "base/utf8.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/integration/scan_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace {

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

// A root that leads to the kernel's own files (here a link to /proc or /sys) adds
// nothing, while the user's files beside it are walked as ever.
TEST(Walk, LeavesOutTheKernelsFileSystems) {
  Sandbox sandbox;
  for (const char* kernel : {"/proc", "/sys"}) {
    if (!fs::exists(fs::path(kernel) / "self") && !fs::exists(fs::path(kernel) / "kernel"))
      GTEST_SKIP() << kernel << " is not mounted here";
    const fs::path link = sandbox.dir() / (std::string("link") + kernel);
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(kernel, link);
    EXPECT_TRUE(collect_files(link.string()).empty()) << kernel;
  }
  sandbox.write_file("mine/in.txt", "x");
  EXPECT_EQ(collect_files((sandbox.dir() / "mine").string()).size(), 1u);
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

}  // namespace shelvora
