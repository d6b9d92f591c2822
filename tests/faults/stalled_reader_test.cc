// A client that stops reading a bridge's output must not hold up the catalogue. A
// bridge once wrote its "Indexed i / n" texts from inside the scan's transaction:
// with its output pipe full it blocked there, the write lock held, and every other
// program's scan failed "database is locked" for as long as the client waited.
// Files of the large folder: SHELVORA_STALL_FILES (60000 unless set); rounds:
// SHELVORA_STALL_ROUNDS (1 unless set; more in scripts/stress).

#include <cstdio>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/faults/bridge_session.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A pipe of one page holds about 70 "Indexed" lines: a scan fills it in its first
// 35,000 files.
constexpr std::size_t kPipeBytes = 4096;
constexpr std::size_t kLongestLine = 100;

// Waits until the bridge's output pipe has no room for another line.
bool wait_pipe_full(const BridgeProcess& bridge) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (bridge.unread_bytes() + kLongestLine < kPipeBytes) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits until the catalogue holds n rows of files under folder; false after two
// minutes (a scan of 60,000 files under ThreadSanitizer on a busy machine takes one).
bool wait_rows_under(const fs::path& catalogue, const fs::path& folder, int n) {
  const std::string prefix = folder.string() + "/";
  const std::string sql = "SELECT COUNT(*) FROM files WHERE deleted = 0 AND substr(path, 1, " +
                          std::to_string(prefix.size()) + ") = '" + prefix + "'";
  CatalogueProbe probe(catalogue);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (probe.count(sql) != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The i of each "Indexed i / n" text; -1 for a text of another shape or another n.
std::vector<long long> indexed_counts(const std::vector<std::string>& texts, long long n) {
  std::vector<long long> counts;
  for (const std::string& text : texts) {
    long long i = 0, of = 0;
    char end = 0;
    const bool shaped = std::sscanf(text.c_str(), "Indexed %lld / %lld%c", &i, &of, &end) == 2;
    counts.push_back(shaped && of == n ? i : -1);
  }
  return counts;
}

TEST(StalledReader, AScanWhoseOutputIsNotReadLetsAnotherProgramWriteAndKeepsItsTexts) {
  Sandbox sandbox;
  use_empty_desktop(sandbox.dir() / "desktop");
  const fs::path large = sandbox.dir() / "large";
  const fs::path small = sandbox.dir() / "small";
  int files = env_number("SHELVORA_STALL_FILES", 60000);
  write_empty_files(large, files);
  const int rounds = env_number("SHELVORA_STALL_ROUNDS", 1);
  BridgeProcess stalled(kPipeBytes);
  BridgeProcess other;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // New files on both sides, so that each scan writes.
    write_empty_files(large / ("new" + std::to_string(round)), 3);
    files += 3;
    write_empty_files(small / ("new" + std::to_string(round)), 1);

    stalled.send_line(json{{"id", round}, {"cmd", "scan_folder"}, {"args", {{"path", large.string()}}}}.dump());
    ASSERT_TRUE(wait_pipe_full(stalled)) << "the scan never filled its output pipe";
    // The scan goes on and commits while nobody reads it.
    const auto stall_began = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_rows_under(sandbox.database_path(), large, files))
        << "the scan's rows were never committed while its output went unread";
    const auto committed_after = std::chrono::steady_clock::now() - stall_began;

    // Another program writes to the catalogue while nobody reads the first one.
    const auto other_started = std::chrono::steady_clock::now();
    Exchange started = call(other, round, "scan_folder", {{"path", small.string()}});
    ASSERT_TRUE(started.ok()) << started.answer;
    ASSERT_TRUE(wait_job_end(other, "scan", started.events));
    EXPECT_EQ(progress_texts(started.events).back(), "Scan complete");
    const auto other_took = std::chrono::steady_clock::now() - other_started;

    // The reader comes back: every line in its order, the counts that waited merged.
    std::vector<json> seen;
    ASSERT_TRUE(wait_job_end(stalled, "scan", seen));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), json::parse(R"({"event":"scan-status","payload":{"running":true}})"));
    EXPECT_EQ(seen[1], (json{{"id", round}, {"ok", nullptr}}));
    const std::vector<std::string> texts = progress_texts(seen);
    EXPECT_EQ(texts.size(), seen.size() - 3) << "only progress texts between the answer and the end";
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Scanning " + large.string());
    EXPECT_EQ(texts[1], "Found " + std::to_string(files) + " files");
    EXPECT_EQ(texts.back(), "Scan complete");
    const std::vector<long long> counts = indexed_counts({texts.begin() + 2, texts.end() - 1}, files);
    for (std::size_t k = 0; k < counts.size(); ++k) {
      EXPECT_GT(counts[k], k == 0 ? 0 : counts[k - 1]) << texts[k + 2];
    }
    EXPECT_EQ(counts.back(), files) << "the last count is the job's last";
    const std::size_t made = 1 + files / 500 + (files % 500 == 0 ? 0 : 1);  // i = 1, every 500th and i = n
    EXPECT_LT(counts.size(), made) << "counts that waited for the reader were merged";
    std::cout << "committed " << std::chrono::duration_cast<std::chrono::milliseconds>(committed_after).count()
              << " ms after the pipe was full; the other program's scan took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(other_took).count() << " ms; the reader got "
              << counts.size() << " of " << made << " counts\n";
  }
  stalled.close_input();
  other.close_input();
  EXPECT_EQ(stalled.wait_exit(), 0);
  EXPECT_EQ(other.wait_exit(), 0);
  CatalogueProbe probe(sandbox.database_path());
  EXPECT_EQ(probe.integrity(), "ok");
  EXPECT_EQ(probe.count("SELECT COUNT(*) FROM files WHERE deleted = 0"), files + rounds);
}

}  // namespace

}  // namespace shelvora
