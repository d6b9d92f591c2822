// The kept index's files are read only where they are regular files of our own: a
// link or a pipe put where the seal or the index belongs counts as no kept index,
// and the start builds anew at once instead of waiting on a pipe for a writer that
// never comes.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/integration/kept_search_index_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace {

// Moves the file out of the cache folder and leaves a symbolic link to it in its place.
void move_aside_behind_link(const fs::path& file) {
  const fs::path elsewhere = file.parent_path().parent_path() / ("elsewhere-" + file.filename().string());
  fs::rename(file, elsewhere);
  fs::create_symlink(elsewhere, file);
}

void put_pipe_in_place_of(const fs::path& file) {
  fs::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << file;
}

// Runs start, letting go a reader stuck opening a pipe at pipe after 10 s (a
// writer's open lets it go), so that a failing run ends instead of hanging. Whether
// it had to.
bool had_to_release(const fs::path& pipe, const std::function<void()>& start) {
  std::atomic<bool> done{false};
  std::atomic<bool> released{false};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done) {
      if (std::chrono::steady_clock::now() > deadline) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          released = true;
          ::close(fd);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  start();
  done = true;
  watchdog.join();
  return released;
}

}  // namespace

TEST_F(KeptSearchIndex, ALinkOrAPipeInPlaceOfTheKeptFilesIsNotRead) {
  Sandbox sandbox;
  auto db = open_or_die();
  fill(db);
  const fs::path index = kept_file(db);
  const fs::path seal = fs::path(index) += ".seal";
  const std::vector<std::pair<fs::path, std::function<void(const fs::path&)>>> spoilers = {
      {seal, move_aside_behind_link},
      {index, move_aside_behind_link},
      {seal, put_pipe_in_place_of},
      {index, put_pipe_in_place_of},
  };
  for (const auto& [file, spoil] : spoilers) {
    start_again(db);
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(seal))) << file;
    const auto before = file_search_index_figures();
    spoil(file);
    const std::string what = file.filename().string() + (fs::is_fifo(fs::symlink_status(file)) ? " pipe" : " link");
    EXPECT_FALSE(had_to_release(file,
                                [&] {
                                  start_again(db);
                                  expect_statement_answers(db);
                                }))
        << "the start waited on the " << what;
    EXPECT_EQ(file_search_index_figures().builds, before.builds + 1) << what;
    EXPECT_EQ(file_search_index_figures().read_back, before.read_back) << what;
    fs::remove(file);
  }
}

}  // namespace shelvora
