// Opening and showing files through GIO, watched on the fake desktop of
// with_fake_desktop.sh (see CMakeLists.txt): FakeOpener writes each argument it
// is given to $SHELVORA_TEST_OPEN_LOG; FakeFileManager ($SHELVORA_FAKE_FILE_MANAGER)
// records ShowItems calls. GioDesktopWithHandlers runs where FakeOpener is the
// default for files and folders; GioDesktopWithoutHandlers where nothing is.

#include "app/shell/gio_desktop.h"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace shelvora {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// GIO hands a local file to the application as a path or as a file URI, as the
// application's desktop entry asks; the tests compare paths.
std::string as_path(const std::string& opened) {
  if (opened.rfind("file://", 0) != 0) return opened;
  g_autofree char* path = g_filename_from_uri(opened.c_str(), nullptr, nullptr);
  return path ? path : opened;
}

// What FakeOpener was asked to open, in order.
std::vector<std::string> read_opened(const fs::path& log) {
  std::vector<std::string> opened;
  for (const std::string& line : read_lines(log)) opened.push_back(as_path(line));
  return opened;
}

// Launched programs run on their own, each at its own pace: wait until count of
// them have recorded, and compare without their order.
std::vector<std::string> wait_for_opened(const fs::path& log, std::size_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::vector<std::string> opened = read_opened(log);
  while (opened.size() < count && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    opened = read_opened(log);
  }
  std::sort(opened.begin(), opened.end());
  return opened;
}

std::string uri_of(const fs::path& path) {
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  return uri;
}

// A temporary folder with a few files, removed afterwards.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shelvora-gio-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "Holiday Photos");
    std::ofstream(dir_ / "Holiday Photos" / "beach notes.txt") << "sand";
    std::ofstream(dir_ / "marker.txt") << "marker";
    const char* log = std::getenv("SHELVORA_TEST_OPEN_LOG");
    ASSERT_NE(log, nullptr) << "run under with_fake_desktop.sh";
    open_log_ = log;
    fs::remove(open_log_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // For "nothing was opened": opens a marker and, once FakeOpener has recorded
  // it, returns everything recorded. A launch asked for before the marker has
  // normally recorded by then as well.
  std::vector<std::string> opened_with_marker() {
    const std::string marker = dir_ / "marker.txt";
    EXPECT_TRUE(open_with_default_app(marker));
    std::vector<std::string> opened = read_opened(open_log_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::find(opened.begin(), opened.end(), marker) == opened.end() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      opened = read_opened(open_log_);
    }
    return opened;
  }
  std::vector<std::string> only_marker() const { return {dir_ / "marker.txt"}; }

  fs::path dir_;
  fs::path open_log_;
};

// FakeFileManager as a child process, owning the file manager's bus name while it lives.
class FakeFileManager {
 public:
  explicit FakeFileManager(fs::path log) : log_(std::move(log)) {
    const char* binary = std::getenv("SHELVORA_FAKE_FILE_MANAGER");
    if (!binary) throw std::runtime_error("SHELVORA_FAKE_FILE_MANAGER is not set");
    const char* argv[] = {binary, log_.c_str(), nullptr};
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, &error))
      throw std::runtime_error(error->message);
    // It prints "ready" once the bus name is its own.
    std::string said;
    char c;
    while (said.find("ready") == std::string::npos && read(out, &c, 1) == 1) said += c;
    close(out);
  }
  ~FakeFileManager() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  std::vector<std::string> shown() const { return read_lines(log_); }

 private:
  fs::path log_;
  GPid pid_ = 0;
};

using GioDesktopWithHandlers = DesktopTest;
using GioDesktopWithoutHandlers = DesktopTest;

TEST_F(GioDesktopWithHandlers, OpensFilesAndFoldersByTheirUris) {
  const fs::path file = dir_ / "Holiday Photos" / "beach notes.txt";
  const fs::path folder = dir_ / "Holiday Photos";
  ASSERT_TRUE(open_with_default_app(file));
  ASSERT_EQ(wait_for_opened(open_log_, 1).size(), 1u);
  ASSERT_TRUE(open_with_default_app(folder));
  EXPECT_EQ(wait_for_opened(open_log_, 2), (std::vector<std::string>{folder, file}));
}

TEST_F(GioDesktopWithHandlers, TakesARelativePathFromTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_ / "Holiday Photos");
  Status opened = open_with_default_app("beach notes.txt");
  fs::current_path(before);
  ASSERT_TRUE(opened);
  EXPECT_EQ(wait_for_opened(open_log_, 1), std::vector<std::string>{dir_ / "Holiday Photos" / "beach notes.txt"});
}

TEST_F(GioDesktopWithHandlers, AMissingOrBrokenPathIsAnIoErrorAndOpensNothing) {
  const std::vector<std::string> paths = {(dir_ / "gone.txt").string(), (dir_ / "gone" / "deeper").string(),
                                          std::string("/tmp/a\0b", 8), ""};
  for (const std::string& path : paths) {
    Status opened = open_with_default_app(path);
    ASSERT_FALSE(opened) << path;
    EXPECT_EQ(opened.error().text, "IO error") << path;
  }
  EXPECT_EQ(opened_with_marker(), only_marker());
}

TEST_F(GioDesktopWithHandlers, ShowsTheFileSelectedThroughTheFileManager) {
  FakeFileManager manager(dir_ / "shown.log");
  const fs::path file = dir_ / "Holiday Photos" / "beach notes.txt";
  ASSERT_TRUE(show_in_file_manager(file));
  // A path that is gone is handed on all the same; the file manager decides.
  ASSERT_TRUE(show_in_file_manager(dir_ / "gone.txt"));
  EXPECT_EQ(manager.shown(),
            (std::vector<std::string>{"ShowItems\t" + uri_of(file), "ShowItems\t" + uri_of(dir_ / "gone.txt")}));
  EXPECT_EQ(opened_with_marker(), only_marker());  // nothing else was started
}

TEST_F(GioDesktopWithHandlers, WithoutAFileManagerOpensTheContainingFolder) {
  ASSERT_TRUE(show_in_file_manager(dir_ / "Holiday Photos" / "beach notes.txt"));
  ASSERT_TRUE(show_in_file_manager(dir_ / "gone" / "file.txt"));  // the folder need not exist either
  EXPECT_EQ(wait_for_opened(open_log_, 2), (std::vector<std::string>{dir_ / "Holiday Photos", dir_ / "gone"}));
}

TEST_F(GioDesktopWithHandlers, AnEmptyPathOrOneWithANulCharacterIsNotShown) {
  FakeFileManager manager(dir_ / "shown.log");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("/tmp/a\0b", 8), "invalid path: it contains a NUL character"},
      {"", "invalid path: it is empty"},
  };
  for (const auto& [path, text] : cases) {
    Status shown = show_in_file_manager(path);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().text, text);
  }
  EXPECT_EQ(manager.shown(), std::vector<std::string>{});
}

TEST_F(GioDesktopWithoutHandlers, NothingToStartIsProgramNotFoundOrIoError) {
  Status shown = show_in_file_manager(dir_ / "Holiday Photos" / "beach notes.txt");
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().text, "program not found");
  Status opened = open_with_default_app(dir_ / "Holiday Photos" / "beach notes.txt");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "IO error");
}

}  // namespace

}  // namespace shelvora
