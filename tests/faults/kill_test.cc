// Kill -9 at random moments of each long job, then: the catalogue file passes
// PRAGMA integrity_check, the bridge opens it again, and it holds a committed state.
// Rounds: SHELVORA_CRASH_ROUNDS (3 unless set), seed: SHELVORA_CRASH_SEED.
// Each kill lands a random time after the command, up to the length of an
// uninterrupted run of the same job measured first.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "tests/faults/bridge_session.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class KillNine : public ::testing::Test {
 protected:
  static constexpr int kFiles = 3000;

  Sandbox sandbox;
  const fs::path tree = sandbox.dir() / "tree";
  const fs::path saved = sandbox.dir() / "saved.db";
  std::mt19937 random{static_cast<unsigned>(env_number("SHELVORA_CRASH_SEED", int(std::random_device{}())))};
  int rounds = env_number("SHELVORA_CRASH_ROUNDS", 3);

  void SetUp() override {
    use_empty_desktop(sandbox.dir() / "desktop");
    std::cout << "seed " << env_number("SHELVORA_CRASH_SEED", 0) << ", " << rounds << " rounds\n";
  }

  void forget_catalogue() {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(sandbox.database_path().string() + suffix);
  }

  // Runs a command to its end in a bridge of its own; the time it took.
  std::chrono::milliseconds run_to_end(const std::string& command, const json& args, const std::string& kind) {
    const auto start = std::chrono::steady_clock::now();
    BridgeProcess bridge;
    Exchange started = call(bridge, 1, command, args);
    EXPECT_TRUE(started.ok()) << started.answer;
    EXPECT_TRUE(wait_job_end(bridge, kind, started.events)) << command << " never ended";
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  void save_catalogue() { fs::copy_file(sandbox.database_path(), saved, fs::copy_options::overwrite_existing); }
  void restore_catalogue() {
    forget_catalogue();
    fs::copy_file(saved, sandbox.database_path());
  }

  // The command, then kill -9 after a random part of `length`; then the checks
  // every job shares and the job's own.
  void kill_rounds(const std::string& command, const json& args, std::chrono::milliseconds length,
                   const std::function<void()>& before, const std::function<void(CatalogueProbe&)>& holds_committed) {
    int mid_job = 0;
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      before();
      const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<long>(0, length.count())(random));
      {
        BridgeProcess bridge;
        bridge.send_line(json{{"id", 1}, {"cmd", command}, {"args", args}}.dump());
        std::this_thread::sleep_for(delay);
        bool ended = false;
        while (auto line = bridge.next(std::chrono::milliseconds(0)))
          ended =
              ended || (line->value("event", "").ends_with("-status") && !(*line)["payload"]["running"].get<bool>());
        mid_job += !ended;
        bridge.kill_now();
      }
      // Killed before the catalogue file was made: nothing was committed.
      if (fs::exists(sandbox.database_path())) {
        CatalogueProbe probe(sandbox.database_path());  // rolls back what the kill left open
        ASSERT_EQ(probe.integrity(), "ok");
      }
      {
        BridgeProcess after;
        EXPECT_TRUE(call(after, 2, "get_folders").ok());
        EXPECT_TRUE(call(after, 3, "search_files", {{"query", "f1"}}).ok());
      }
      // After the bridge's open: a kill between the schema's statements leaves tables
      // that the next open makes.
      CatalogueProbe probe(sandbox.database_path());
      holds_committed(probe);
    }
    std::cout << mid_job << " of " << rounds << " kills landed before the job's end\n";
  }
};

TEST_F(KillNine, FirstScanLeavesNothingOrTheWholePass) {
  write_empty_files(tree, kFiles);
  const auto length = run_to_end("scan_folder", {{"path", tree.string()}}, "scan");
  kill_rounds(
      "scan_folder", {{"path", tree.string()}}, length, [&] { forget_catalogue(); },
      [&](CatalogueProbe& probe) {
        const long long files = probe.count("SELECT COUNT(*) FROM files");
        const long long folders = probe.count("SELECT COUNT(*) FROM folders");
        EXPECT_TRUE(files == 0 || files == kFiles) << files << " files: half an indexing pass";
        EXPECT_TRUE(folders == 1 || (folders == 0 && files == 0)) << folders << " folders, " << files << " files";
        EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files WHERE deleted != 0"), 0);
        // The pass into the empty table makes its indexes after the rows: a kill
        // leaves them all, whole, as the catalogue was made.
        EXPECT_EQ(probe.texts("SELECT name || ': ' || ifnull(sql, '') FROM sqlite_master"
                              " WHERE type = 'index' AND tbl_name = 'files' ORDER BY name"),
                  (std::vector<std::string>{"idx_files_filename: CREATE INDEX idx_files_filename ON files(filename)",
                                            "idx_files_path: CREATE INDEX idx_files_path ON files(path)",
                                            "idx_files_sha256: CREATE INDEX idx_files_sha256 ON files(sha256)",
                                            "sqlite_autoindex_files_1: "}));
      });
}

TEST_F(KillNine, RescanWhileTheSweepWritesFlagsOnlyFilesThatAreGone) {
  write_empty_files(tree, kFiles);
  run_to_end("scan_folder", {{"path", tree.string()}}, "scan");
  save_catalogue();
  const auto remove_half = [&] {
    for (int i = 0; i < kFiles / 2; ++i) fs::remove(tree / ("f" + std::to_string(i)));
  };
  remove_half();
  const auto length = run_to_end("scan_folder", {{"path", tree.string()}}, "scan");
  kill_rounds(
      "scan_folder", {{"path", tree.string()}}, length,
      [&] {
        restore_catalogue();
        write_empty_files(tree, kFiles);
        remove_half();
      },
      [&](CatalogueProbe& probe) {
        EXPECT_EQ(probe.count("SELECT COUNT(*) FROM folders"), 1) << "the folder row was lost";
        EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files"), kFiles);
        for (const std::string& path : probe.texts("SELECT path FROM files WHERE deleted = 1")) {
          const int number = std::stoi(fs::path(path).filename().string().substr(1));
          EXPECT_LT(number, kFiles / 2) << path << " is present but flagged deleted";
        }
      });
}

TEST_F(KillNine, ThumbnailJobRecordsOnlyWholeThumbnails) {
  constexpr int kPictures = 40;
  for (int i = 0; i < kPictures; ++i)
    write_jpeg(tree / ("p" + std::to_string(i) + ".jpg"), photo_like_picture(480, 360, std::uint32_t(i)));
  run_to_end("scan_folder", {{"path", tree.string()}}, "scan");
  save_catalogue();
  const auto length = run_to_end("generate_image_thumbnails", json::object(), "thumbnail");
  kill_rounds(
      "generate_image_thumbnails", json::object(), length,
      [&] {
        restore_catalogue();
        fs::remove_all(sandbox.thumbnails_dir());
      },
      [&](CatalogueProbe& probe) {
        EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files WHERE thumbnail_failed != 0"), 0);
        for (const std::string& file :
             probe.texts("SELECT thumbnail_path FROM files WHERE thumbnail_path IS NOT NULL")) {
          const std::string bytes = read_bytes(file);
          ASSERT_GT(bytes.size(), 4u) << file;
          EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << file << " is no JPEG";
          EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << file << " is cut short";
        }
      });
  run_to_end("generate_image_thumbnails", json::object(), "thumbnail");
  CatalogueProbe probe(sandbox.database_path());
  EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files WHERE thumbnail_path IS NOT NULL"), kPictures);
}

TEST_F(KillNine, ResetEmptiesWholeTablesInOrder) {
  write_empty_files(tree, kFiles);
  run_to_end("scan_folder", {{"path", tree.string()}}, "scan");
  save_catalogue();
  const auto length = run_to_end("reset_database", json::object(), "reset");
  kill_rounds(
      "reset_database", json::object(), length, [&] { restore_catalogue(); },
      [&](CatalogueProbe& probe) {
        const long long files = probe.count("SELECT COUNT(*) FROM files");
        const long long folders = probe.count("SELECT COUNT(*) FROM folders");
        EXPECT_TRUE(files == 0 || files == kFiles) << files << " files: a DELETE half done";
        // Files are emptied before folders: a folder gone means its files are gone.
        EXPECT_TRUE(folders == 1 || (folders == 0 && files == 0)) << folders << " folders, " << files << " files";
      });
  run_to_end("reset_database", json::object(), "reset");
  CatalogueProbe probe(sandbox.database_path());
  EXPECT_EQ(probe.count("SELECT (SELECT COUNT(*) FROM files) + (SELECT COUNT(*) FROM folders)"), 0);
}

}  // namespace

}  // namespace shelvora
