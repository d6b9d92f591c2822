// A full disk and a read-only data folder, on a small tmpfs mounted over the
// test's APPDATA in a mount namespace of the test's own: every job fails with a
// clear text, what was committed stays, and the same jobs work once space returns.
// Needs the right to mount (root, or CAP_SYS_ADMIN); skipped with the reason otherwise.

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include "tests/faults/bridge_session.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class SmallDisk : public ::testing::Test {
 protected:
  Sandbox sandbox;
  const fs::path first = sandbox.dir() / "first";    // scanned while there is room
  const fs::path second = sandbox.dir() / "second";  // scanned when there is none
  std::string unavailable;                           // why no file system can be mounted

  // The mount tree is made private before the tmpfs is mounted, because on a shared tree the new
  // mount would spread to the namespace this one was copied from. The calls are joined by ||, so
  // the first failure stops the rest and errno belongs to it. Returning early does not skip the
  // test, which is why each test checks unavailable first.
  void SetUp() override {
    use_empty_desktop(sandbox.dir() / "desktop");
    // A namespace of this test process alone: the mount vanishes with it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", sandbox.appdata().c_str(), "tmpfs", 0, "size=4m") != 0) {
      unavailable = std::string("cannot mount a small file system here: ") + std::strerror(errno);
      return;
    }
    write_empty_files(first, 200);
    // With the 200 empty files these three pictures make the 203 rows that
    // expect_first_folder_kept() counts.
    for (int i = 0; i < 3; ++i)
      write_jpeg(first / ("p" + std::to_string(i) + ".jpg"), photo_like_picture(64, 48, std::uint32_t(i)));
    write_empty_files(second, 3000);
  }
  // This runs before the members are destroyed, so the mount is detached by the time the sandbox
  // goes. MNT_DETACH works even while something still holds a file open there. If SetUp could not
  // mount, the failed call is ignored.
  void TearDown() override { umount2(sandbox.appdata().c_str(), MNT_DETACH); }

  // Runs a job command to its end; its progress texts.
  std::vector<std::string> run_job(const std::string& command, const json& args, const std::string& kind) {
    // A new bridge for each job has to open the catalogue under the disk's present condition, with
    // nothing carried over from an earlier job.
    BridgeProcess bridge;
    Exchange started = call(bridge, 1, command, args);
    // The command itself must be accepted even when the job is bound to fail; the failure is read
    // from the progress texts.
    EXPECT_TRUE(started.ok()) << started.answer;
    EXPECT_TRUE(wait_job_end(bridge, kind, started.events)) << command << " never ended";
    bridge.close_input();
    // Waiting for the exit also means that the bridge holds no file open when a test next changes
    // the disk.
    EXPECT_EQ(bridge.wait_exit(), 0);
    return progress_texts(started.events);
  }

  // A bare prefix is not enough: "Scan failed: " with nothing after it does not count, so the
  // cause must be given.
  static bool has_text_starting(const std::vector<std::string>& texts, const std::string& start) {
    for (const std::string& text : texts)
      if (text.starts_with(start) && text.size() > start.size()) return true;
    return false;
  }

  void expect_first_folder_kept() {
    // The probe asks for write access, but SQLite falls back to reading only when the file system
    // is read-only, so this check also works after such a remount.
    CatalogueProbe probe(sandbox.database_path());
    EXPECT_EQ(probe.integrity(), "ok");
    EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files WHERE deleted = 0 AND path LIKE '%/first/%'"), 203);
    EXPECT_EQ(probe.count("SELECT COUNT(*) FROM folders WHERE path = '" + first.string() + "'"), 1);
  }

  // The reset has to be the last job, since it empties the tables the other two fill. Call this at
  // the end of a test, as nothing of the first folder is left afterwards.
  void expect_everything_works_again() {
    EXPECT_EQ(run_job("scan_folder", {{"path", second.string()}}, "scan").back(), "Scan complete");
    EXPECT_EQ(run_job("generate_image_thumbnails", json::object(), "thumbnail").back(),
              "Thumbnail generation complete");
    EXPECT_EQ(run_job("reset_database", json::object(), "reset").back(), "Database reset complete");
    CatalogueProbe probe(sandbox.database_path());
    // The sum is 0 only if both tables are empty, so one query covers them.
    EXPECT_EQ(probe.count("SELECT (SELECT COUNT(*) FROM files) + (SELECT COUNT(*) FROM folders)"), 0);
  }
};

TEST_F(SmallDisk, AFullDiskFailsEachJobWithATextAndLosesNothing) {
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ASSERT_EQ(run_job("scan_folder", {{"path", first.string()}}, "scan").back(), "Scan complete");
  const fs::path filler = sandbox.appdata() / "filler";
  {
    // The filler is written after the first scan, so the catalogue already exists and has
    // committed rows. Blocks are added until a write fails, at most 1024 of them, as 4 MiB divided
    // by 4096 is 1024.
    std::ofstream fill(filler, std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), block.size())) {
    }
  }

  const auto scan = run_job("scan_folder", {{"path", second.string()}}, "scan");
  EXPECT_TRUE(has_text_starting(scan, "Scan failed: ")) << ::testing::PrintToString(scan);
  expect_first_folder_kept();

  const auto thumbnails = run_job("generate_image_thumbnails", json::object(), "thumbnail");
  EXPECT_TRUE(has_text_starting(thumbnails, "Thumbnail failed: ") ||
              has_text_starting(thumbnails, "Thumbnail generation failed: "))
      << ::testing::PrintToString(thumbnails);
  expect_first_folder_kept();

  // Deleting rows needs room too, because SQLite writes to its journal or log before the change is
  // committed.
  const auto reset = run_job("reset_database", json::object(), "reset");
  EXPECT_TRUE(has_text_starting(reset, "Database reset failed: ")) << ::testing::PrintToString(reset);
  expect_first_folder_kept();

  fs::remove(filler);
  expect_everything_works_again();
}

TEST_F(SmallDisk, AReadOnlyDataFolderFailsEachJobWithATextAndStillSearches) {
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ASSERT_EQ(run_job("scan_folder", {{"path", first.string()}}, "scan").back(), "Scan complete");
  // A remount changes the flags of the same tmpfs and keeps its contents, so the scanned catalogue
  // stays in place. Linux refuses to make a file system read-only while a file on it is open for
  // writing, so the scan's bridge must have exited by now.
  ASSERT_EQ(mount(nullptr, sandbox.appdata().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);

  const auto scan = run_job("scan_folder", {{"path", second.string()}}, "scan");
  EXPECT_TRUE(has_text_starting(scan, "Scan failed: ")) << ::testing::PrintToString(scan);
  const auto thumbnails = run_job("generate_image_thumbnails", json::object(), "thumbnail");
  EXPECT_TRUE(has_text_starting(thumbnails, "Thumbnail failed: ") ||
              has_text_starting(thumbnails, "Thumbnail generation failed: "))
      << ::testing::PrintToString(thumbnails);
  const auto reset = run_job("reset_database", json::object(), "reset");
  EXPECT_TRUE(has_text_starting(reset, "Database reset failed: ")) << ::testing::PrintToString(reset);
  {
    BridgeProcess bridge;
    Exchange found = call(bridge, 1, "search_files", {{"query", "p1.jpg"}});
    ASSERT_TRUE(found.ok()) << found.answer;
    // Of p0.jpg, p1.jpg and p2.jpg only one fits the query.
    EXPECT_EQ(found.answer["ok"].size(), 1u);
  }
  expect_first_folder_kept();

  // Leaving out MS_RDONLY makes the mount writable again.
  ASSERT_EQ(mount(nullptr, sandbox.appdata().c_str(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
  expect_everything_works_again();
}

// Only writing needs the cache folder: with it gone and the disk read-only, the
// catalogue still answers every read, and the thumbnail job fails with the system's text.
TEST_F(SmallDisk, AReadOnlyDataFolderWithoutItsCacheStillAnswersReads) {
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ASSERT_EQ(run_job("scan_folder", {{"path", first.string()}}, "scan").back(), "Scan complete");
  // The cache has to go before the remount, while files can still be deleted.
  fs::remove_all(sandbox.database_path().parent_path() / "cache");
  ASSERT_EQ(mount(nullptr, sandbox.appdata().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  {
    BridgeProcess bridge;
    Exchange folders = call(bridge, 1, "get_folders", json::object());
    ASSERT_TRUE(folders.ok()) << folders.answer;
    // This must stop the test on a wrong size, because the next check reads element 0.
    ASSERT_EQ(folders.answer["ok"].size(), 1u) << folders.answer;
    EXPECT_EQ(folders.answer["ok"][0]["path"], first.string());
    Exchange found = call(bridge, 2, "search_files", {{"query", "p1.jpg"}});
    ASSERT_TRUE(found.ok()) << found.answer;
    EXPECT_EQ(found.answer["ok"].size(), 1u);
  }
  const auto thumbnails = run_job("generate_image_thumbnails", json::object(), "thumbnail");
  // The whole text is compared here, not just a prefix; 30 is EROFS on Linux.
  EXPECT_EQ(thumbnails.back(), "Thumbnail generation failed: Read-only file system (os error 30)")
      << ::testing::PrintToString(thumbnails);
  expect_first_folder_kept();
}

}  // namespace

}  // namespace shelvora
