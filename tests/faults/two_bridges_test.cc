// Two bridges on one catalogue, each starting scans, thumbnail jobs, resets, removes
// and searches close together, round after round: no crash, no deadlock, every
// running: true followed by running: false, the job flags free at the end (a new job
// starts), and a busy catalogue reported as "database is locked" and nothing lost.
// Rounds: SHELVORA_STRESS_ROUNDS (6 unless set); text files: SHELVORA_STRESS_FILES
// (1500 unless set; "database is locked" needs a scan transaction longer than the
// 5 s busy wait, some 50,000 files here).

#include <cstdlib>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "tests/faults/bridge_session.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One bridge's side of the test: what it was asked and what it said.
struct Side {
  BridgeProcess bridge;
  std::map<std::string, bool> last_running;  // per status event
  std::vector<std::string> failures;         // err answers and failure texts
  std::vector<std::string> unended;          // scan ends announced without the scan's last text
  bool scan_end_text_seen = false;           // since the last "scan-status" true
  int next_id = 1;
  int waiting = 0;           // requests not yet answered
  std::vector<json> recent;  // the last lines, for the failure message

  void send(const std::string& command, const json& args = json::object()) {
    bridge.send_line(json{{"id", next_id++}, {"cmd", command}, {"args", args}}.dump());
    ++waiting;
  }
  void take(const json& line) {
    recent.push_back(line);
    if (recent.size() > 12) recent.erase(recent.begin());
    if (line.contains("id")) {
      --waiting;
      if (line.contains("err")) failures.push_back(line["err"].get<std::string>());
      return;
    }
    const std::string event = line["event"].get<std::string>();
    if (event == "scan-status") {
      const bool running = line["payload"]["running"].get<bool>();
      if (running) {
        // A start refused while a scan runs says true again: the running scan's text counts.
        if (!last_running[event]) scan_end_text_seen = false;
      } else if (last_running[event] && !scan_end_text_seen) {
        unended.push_back("scan-status false after:\n" + state());
      }
    }
    if (event.ends_with("-status")) last_running[event] = line["payload"]["running"].get<bool>();
    if (event == "scan-progress") {
      const std::string text = line["payload"].get<std::string>();
      if (text.find("failed") != std::string::npos) failures.push_back(text);
      if (text == "Scan complete" || text == "Scan stopped" || text.starts_with("Scan failed: "))
        scan_end_text_seen = true;
    }
  }
  std::string state() const {
    std::string out = std::to_string(waiting) + " unanswered;";
    for (const auto& [event, running] : last_running) out += " " + event + "=" + (running ? "true" : "false");
    for (const json& line : recent) out += "\n  " + line.dump();
    return out;
  }
  bool idle() const {
    if (waiting > 0) return false;
    for (const auto& [event, running] : last_running)
      if (running) return false;
    return true;
  }
};

// Reads both sides until both are idle and have said nothing for quiet; false when
// that takes over a minute.
bool settle(Side& a, Side& b, std::chrono::milliseconds quiet = std::chrono::milliseconds(0)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto last_line = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    bool read = false;
    for (Side* side : {&a, &b})
      while (auto line = side->bridge.next(std::chrono::milliseconds(5))) {
        side->take(*line);
        read = true;
      }
    const auto now = std::chrono::steady_clock::now();
    if (read) last_line = now;
    if (!read && a.idle() && b.idle() && now - last_line >= quiet) return true;
  }
  return false;
}

TEST(TwoBridges, JobsCloseTogetherNeverCrashHangOrLoseCommittedRows) {
  Sandbox sandbox;
  use_empty_desktop(sandbox.dir() / "desktop");
  const fs::path tree = sandbox.dir() / "tree";
  const int text_files = env_number("SHELVORA_STRESS_FILES", 1500);
  write_empty_files(tree / "text", text_files);
  for (int i = 0; i < 12; ++i)
    write_jpeg(tree / "pictures" / ("p" + std::to_string(i) + ".jpg"), photo_like_picture(320, 240, std::uint32_t(i)));
  // Two folders scanned apart: after a reset whichever comes first takes the low ids.
  const json scan_text{{"path", (tree / "text").string()}};
  const json scan_pictures{{"path", (tree / "pictures").string()}};
  const int rounds = env_number("SHELVORA_STRESS_ROUNDS", 6);
  std::mt19937 random(static_cast<unsigned>(env_number("SHELVORA_STRESS_SEED", 1)));

  Side a, b;
  const std::vector<std::pair<std::string, json>> commands{
      {"scan_folder", scan_text},         {"scan_folder", scan_pictures}, {"generate_image_thumbnails", json::object()},
      {"reset_database", json::object()}, {"remove_folder", {{"id", 1}}}, {"search_files", {{"query", "p1"}}},
      {"get_folders", json::object()},    {"stop_scan", json::object()},  {"stop_thumbnail_generation", json::object()},
  };
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each side gets the jobs in its own order, the two streams interleaved.
    std::vector<int> order_a{0, 1, 2, 3, 4, 5, 6, 2}, order_b{0, 1, 2, 3, 4, 5, 6, 2};
    std::shuffle(order_a.begin(), order_a.end(), random);
    std::shuffle(order_b.begin(), order_b.end(), random);
    if (round % 3 == 2) {
      order_a.push_back(7);
      order_b.push_back(8);
    }
    for (std::size_t i = 0; i < order_a.size(); ++i) {
      a.send(commands[order_a[i]].first, commands[order_a[i]].second);
      b.send(commands[order_b[i]].first, commands[order_b[i]].second);
    }
    ASSERT_TRUE(settle(a, b)) << "a job never ended: deadlock or hang\nA: " << a.state() << "\nB: " << b.state();
  }

  for (Side* side : {&a, &b}) {
    EXPECT_EQ(side->unended, std::vector<std::string>{}) << "a scan's end announced before its last text";
    for (const std::string& failure : side->failures) {
      if (failure.find("lock") != std::string::npos) {
        EXPECT_TRUE(failure.ends_with("database is locked")) << "reported otherwise: " << failure;
      }
    }
  }

  // A reset announces the end of the scan and the thumbnail job while one may still
  // be finishing (its last rows, or a wait for the lock of up to 5 s): the bridges
  // are idle once they have also fallen silent for longer than that wait.
  ASSERT_TRUE(settle(a, b, std::chrono::seconds(6))) << "A: " << a.state() << "\nB: " << b.state();
  // The flags are free: a new job starts in the same bridge and runs to its end.
  a.send("scan_folder", scan_text);
  ASSERT_TRUE(settle(a, b));
  EXPECT_EQ(a.recent.back(), json::parse(R"({"event":"scan-status","payload":{"running":false}})"));
  EXPECT_EQ(a.recent[a.recent.size() - 2], json::parse(R"({"event":"scan-progress","payload":"Scan complete"})"));
  // At end of input each bridge waits for its jobs, then exits.
  for (Side* side : {&a, &b}) {
    side->bridge.close_input();
    while (auto line = side->bridge.next(std::chrono::seconds(60))) side->take(*line);
    EXPECT_EQ(side->bridge.wait_exit(), 0) << (side == &a ? "A: " : "B: ") << side->state();
  }
  // Nothing lost: a new bridge scans both folders and makes the thumbnails.
  {
    Side c, idle;
    idle.bridge.close_input();
    c.send("scan_folder", scan_text);
    ASSERT_TRUE(settle(c, idle));
    c.send("scan_folder", scan_pictures);
    ASSERT_TRUE(settle(c, idle));
    c.send("generate_image_thumbnails");
    ASSERT_TRUE(settle(c, idle));
  }

  CatalogueProbe probe(sandbox.database_path());
  EXPECT_EQ(probe.integrity(), "ok");
  EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files WHERE deleted = 0"), text_files + 12) << "rows lost";
  EXPECT_EQ(probe.count("SELECT COUNT(*) FROM folders"), 2);
  EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files WHERE thumbnail_path IS NOT NULL AND extension != 'jpg'"), 0)
      << "a text file carries a picture's thumbnail";
  std::cout << a.failures.size() + b.failures.size() << " failures reported in " << rounds << " rounds\n";
}

// One program scans a large tree while another makes thumbnails and rescans a small
// folder, round after round: every write of either waits for the other's, none
// fails with "database is locked". Rounds: SHELVORA_LOCK_ROUNDS (5 unless set; 20
// in scripts/stress); files of the large tree: SHELVORA_LOCK_FILES (20000).
TEST(TwoBridges, AScanBesideAnotherProgramsThumbnailsAndRescansNeverFindsTheCatalogueLocked) {
  Sandbox sandbox;
  use_empty_desktop(sandbox.dir() / "desktop");
  const fs::path large = sandbox.dir() / "large";
  const fs::path small = sandbox.dir() / "small";
  write_empty_files(large, env_number("SHELVORA_LOCK_FILES", 20000));
  const int rounds = env_number("SHELVORA_LOCK_ROUNDS", 5);
  Side a, b;
  int pictures = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // New files on both sides, so that every scan and every thumbnail job writes.
    write_empty_files(large / ("new" + std::to_string(round)), 3);
    for (int i = 0; i < 24; ++i, ++pictures)
      write_jpeg(small / ("p" + std::to_string(pictures) + ".jpg"), photo_like_picture(320, 240, std::uint32_t(pictures)));
    b.send("scan_folder", {{"path", small.string()}});
    a.send("scan_folder", {{"path", large.string()}});
    b.send("generate_image_thumbnails");
    b.send("scan_folder", {{"path", small.string()}});
    ASSERT_TRUE(settle(a, b)) << "A: " << a.state() << "\nB: " << b.state();
  }
  // The pictures of the last round's rescan, and nothing is lost.
  b.send("generate_image_thumbnails");
  ASSERT_TRUE(settle(a, b));
  for (Side* side : {&a, &b}) {
    EXPECT_EQ(side->failures, std::vector<std::string>{}) << (side == &a ? "A" : "B");
    EXPECT_EQ(side->unended, std::vector<std::string>{});
  }
  CatalogueProbe probe(sandbox.database_path());
  EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files WHERE thumbnail_path IS NOT NULL"), pictures);
}

}  // namespace

}  // namespace shelvora
