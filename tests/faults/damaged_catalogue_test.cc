// A damaged catalogue file: every command answers, a failure with a clear text, the
// jobs end with their failure text, and the bridge ends normally at end of input.

#include <fstream>

#include <gtest/gtest.h>

#include "tests/faults/bridge_session.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Damage {
  const char* name;
  void (*apply)(const fs::path& file);
};

// The header survives and still records the old number of pages, so it promises more than the file
// holds.
void truncate_to_half(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }
// SQLite's header is 100 bytes long, so 60 bytes leave it incomplete.
void truncate_inside_header(const fs::path& file) { fs::resize_file(file, 60); }
void overwrite_header(const fs::path& file) {
  // Opening with in and out together keeps the rest of the file; out alone would empty it.
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.write(std::string(100, '\x5a').data(), 100);
}
void overwrite_second_page(const fs::path& file) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  // With SQLite's default page size of 4096, this hits bytes 4096 to 8191, which are page 2. Page
  // 1, with the header and the root of the schema table, stays intact, so the damage shows only
  // when page 2 is read.
  out.seekp(4096);
  out.write(std::string(4096, '\xff').data(), 4096);
}
void replace_with_text(const fs::path& file) { std::ofstream(file, std::ios::trunc) << "not a catalogue at all\n"; }

const Damage kDamages[] = {
    {"truncated to half", truncate_to_half},  {"truncated inside the header", truncate_inside_header},
    {"header overwritten", overwrite_header}, {"a page overwritten", overwrite_second_page},
    {"not a database", replace_with_text},
};

TEST(DamagedCatalogue, EveryCommandAnswersWithAClearText) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    Sandbox sandbox;
    use_empty_desktop(sandbox.dir() / "desktop");
    write_empty_files(sandbox.dir() / "tree", 400);
    const std::string tree = (sandbox.dir() / "tree").string();
    {
      // The inner scope ends this bridge object before the damage is done, so the second bridge is
      // the one that meets the damaged file.
      BridgeProcess bridge;
      std::vector<json> seen = call(bridge, 1, "scan_folder", {{"path", tree}}).events;
      ASSERT_TRUE(wait_job_end(bridge, "scan", seen));
    }
    damage.apply(sandbox.database_path());

    BridgeProcess bridge;
    const std::vector<std::pair<std::string, json>> commands{
        {"get_folders", json::object()},
        {"search_files", {{"query", "f1"}}},
        {"search_archives", {{"query", "f1"}}},
        {"remove_folder", {{"id", 1}}},
        {"stop_scan", json::object()},
        {"stop_thumbnail_generation", json::object()},
        {"pick_folder", json::object()},
        {"open_in_explorer", {{"path", tree + "/f1"}}},
        {"show_in_folder", {{"path", tree + "/f1"}}},
    };
    // The counter runs on through both loops, giving 11 to 19 to the commands and 20 to 22 to the
    // jobs, so call() cannot take a late answer for a newer one.
    int id = 10;
    for (const auto& [command, args] : commands) {
      Exchange answer = call(bridge, ++id, command, args);
      ASSERT_FALSE(answer.answer.is_null()) << command << " gave no answer";
      // Success and failure are both accepted here; only silence or an empty error text fails the
      // test.
      if (!answer.ok()) {
        EXPECT_FALSE(answer.err().empty()) << command;
      }
    }
    // Each third entry is a prefix shared by the success and failure texts, such as "Scan
    // complete" and "Scan failed: ". Its trailing space matters: "Scanning" followed by a path
    // does not match "Scan ", so a mere start text does not count as a report.
    const std::vector<std::tuple<std::string, std::string, std::string>> jobs{
        {"scan_folder", "scan", "Scan "},
        {"generate_image_thumbnails", "thumbnail", "Thumbnail generation "},
        {"reset_database", "reset", "Database reset "},
    };
    for (const auto& [command, kind, texts] : jobs) {
      Exchange started = call(bridge, ++id, command, command == "scan_folder" ? json{{"path", tree}} : json::object());
      // Even on a damaged file the job must be accepted; its outcome comes later as a progress
      // text.
      ASSERT_TRUE(started.ok()) << command << ": " << started.answer;
      ASSERT_TRUE(wait_job_end(bridge, kind, started.events)) << command << " never ended";
      const auto progress = progress_texts(started.events);
      bool reported = false;
      for (const std::string& text : progress) reported = reported || text.starts_with(texts);
      EXPECT_TRUE(reported) << command << ": " << ::testing::PrintToString(progress);
    }
    bridge.close_input();
    EXPECT_EQ(bridge.wait_exit(), 0) << "the bridge did not end normally";
  }
}

}  // namespace

}  // namespace shelvora
