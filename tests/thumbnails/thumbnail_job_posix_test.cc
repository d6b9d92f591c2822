// The thumbnail job when the system refuses its writes: a disk that takes no more
// bytes, and a catalogue it may only read. Neither is the fault of a picture: the
// job stops with the system's text, every picture stays pending for the next run,
// and no thumbnail file stays behind, whole or in part.

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/jobs/thumbnails/prepared_thumbnail.h"
#include "app/jobs/thumbnails/thumbnail_job.h"
#include "database/connection.h"
#include "database/files.h"
#include "tests/support/recording_sink.h"
#include "tests/support/sandbox.h"
#include "tests/support/stderr_capture.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace {

class RefusedWrites : public ::testing::Test {
 protected:
  Sandbox sandbox;
  std::vector<fs::path> pictures;  // newest first: the job's order

  // Pictures of noise, whose thumbnails are large, catalogued newest first.
  void catalogue_pictures(int count) {
    auto db = open_database();
    ASSERT_TRUE(db) << db.error().text;
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
      const fs::path path = sandbox.dir() / "pictures" / ("p" + std::to_string(i) + ".png");
      TestPicture noise{180, 180, 3, 8, std::vector<std::uint16_t>(180 * 180 * 3)};
      for (std::uint16_t& sample : noise.samples) sample = std::uint16_t(random() % 256);
      write_png(path, noise);
      ASSERT_TRUE(upsert_file(*db, FileEntry{path.string(), path.filename().string(), "png", fs::file_size(path),
                                             std::int64_t(count - i)}));
      pictures.push_back(path);
    }
  }

  // "path failed" for every row, in the job's order.
  std::vector<std::string> rows() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(sandbox.database_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT IFNULL(thumbnail_path, 'none') || ' ' || thumbnail_failed FROM files"
                       " ORDER BY modified_at DESC",
                       -1, &row, nullptr);
    std::vector<std::string> texts;
    while (sqlite3_step(row) == SQLITE_ROW)
      texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
    sqlite3_finalize(row);
    sqlite3_close(db);
    return texts;
  }

  std::vector<std::string> thumbnail_files() {
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(sandbox.thumbnails_dir())) names.push_back(file.path().filename());
    return names;
  }
};

std::string failure_of(const Status& outcome) { return outcome ? "(no failure)" : outcome.error().text; }

struct JobRun {
  Status outcome;
  std::vector<std::string> texts;
  std::string errors;  // standard error
};

// Runs the job under a limit on the size of any file the process writes, which stops
// a write part way through a file as a full disk does: write() takes what fits, then
// fails (here with EFBIG rather than ENOSPC).
JobRun run_with_file_size_limit(rlim_t limit, const fs::path& stderr_file, unsigned decoders) {
  RecordingSink sink;
  std::atomic<bool> stop{false};
  StderrCapture capture(stderr_file);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Past the limit the system sends SIGXFSZ, which would end the process.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &limited);
  JobRun run{run_thumbnail_job_with_decoders(sink, stop, decoders), {}, {}};
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  run.texts = sink.progress_texts();
  run.errors = capture.finish();
  return run;
}

TEST_F(RefusedWrites, AThumbnailThatCannotBeSavedStopsTheJobAndLeavesEveryPicturePending) {
  catalogue_pictures(3);
  // Each thumbnail is larger than the limit.
  constexpr rlim_t kLimit = 24 * 1024;
  std::atomic<bool> no_stop{false};
  const PreparedThumbnail first = prepare_thumbnail({1, pictures[0].string()}, no_stop);
  ASSERT_TRUE(first.jpeg);
  ASSERT_GT(first.jpeg->size(), kLimit);
  const std::string too_large = "File too large (os error 27)";

  for (const unsigned decoders : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(decoders) + " decoders");
    const JobRun run = run_with_file_size_limit(kLimit, sandbox.dir() / "stderr.txt", decoders);

    EXPECT_EQ(failure_of(run.outcome), too_large);
    EXPECT_EQ(run.texts, (std::vector<std::string>{
                             "Generating 3 thumbnails", "Generated 1 / 3",
                             "Could not save thumbnails in " + sandbox.thumbnails_dir().string() + ": " + too_large}));
    EXPECT_EQ(run.errors, "Thumbnail save failed: " + too_large + "\n");
    EXPECT_EQ(rows(), std::vector<std::string>(3, "none 0"));
    EXPECT_EQ(thumbnail_files(), std::vector<std::string>{}) << "a thumbnail cut short stays behind";
  }

  // With room again the next run makes them all.
  RecordingSink sink;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(run_thumbnail_job(sink, stop));
  EXPECT_EQ(sink.progress_texts().back(), "Thumbnail generation complete");
  for (const std::string& row : rows()) EXPECT_TRUE(row.ends_with(".jpg 0")) << row;
  EXPECT_EQ(thumbnail_files().size(), 3u);
}

// Room for the thumbnails but not for the catalogue's journal: the thumbnail that was
// written cannot be recorded, so it is removed again.
TEST_F(RefusedWrites, AThumbnailThatCannotBeRecordedIsRemoved) {
  auto db = open_database();
  ASSERT_TRUE(db) << db.error().text;
  const fs::path path = sandbox.dir() / "pictures" / "small.png";
  write_png(path, solid_picture(40, 40, {1, 2, 3}));
  ASSERT_TRUE(upsert_file(*db, FileEntry{path.string(), "small.png", "png", fs::file_size(path), 1}));

  const JobRun run = run_with_file_size_limit(8 * 1024, sandbox.dir() / "stderr.txt", 0);

  EXPECT_EQ(failure_of(run.outcome), "disk I/O error");
  EXPECT_EQ(run.texts, (std::vector<std::string>{"Generating 1 thumbnails", "Generated 1 / 1"}));
  EXPECT_EQ(rows(), std::vector<std::string>{"none 0"});
  EXPECT_EQ(thumbnail_files(), std::vector<std::string>{});
}

// A catalogue file the job may read but not write, in a folder it may write. Root
// writes any file whatever its mode, so the job runs in a child process that gives
// up root first.
TEST_F(RefusedWrites, AReadOnlyCatalogueStopsTheJobWithTheSystemsText) {
  catalogue_pictures(2);
  fs::create_directories(sandbox.thumbnails_dir());
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.dir())) {
    fs::permissions(entry.path(),
                    entry.is_directory() ? fs::perms::all : fs::perms::owner_all | fs::perms::others_read);
  }
  fs::permissions(sandbox.dir(), fs::perms::all);
  fs::permissions(sandbox.database_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(2);
    RecordingSink sink;
    std::atomic<bool> stop{false};
    const Status outcome = run_thumbnail_job_with_decoders(sink, stop, 0);
    std::string report;
    for (const std::string& text : sink.progress_texts()) report += text + "\n";
    report += "failed: " + failure_of(outcome);
    if (write(pipe_fds[1], report.data(), report.size()) < 0) _exit(3);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, std::size_t(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_EQ(report, "Generating 2 thumbnails\nGenerated 1 / 2\nfailed: attempt to write a readonly database");
  EXPECT_EQ(rows(), std::vector<std::string>(2, "none 0"));
  EXPECT_EQ(thumbnail_files(), std::vector<std::string>{}) << "a thumbnail that was never recorded stays behind";
}

}  // namespace

}  // namespace shelvora
