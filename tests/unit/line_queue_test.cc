#include "app/host/bridge/line_queue.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace shelvora {

namespace {

// One step of a table row: a line or a count from a source, or a take by the writer.
struct Step {
  enum class Kind { line, count, take } kind;
  std::uint64_t source = 0;
  std::string text;
};
Step line(std::uint64_t source, std::string text) { return {Step::Kind::line, source, std::move(text)}; }
Step count(std::uint64_t source, std::string text) { return {Step::Kind::count, source, std::move(text)}; }
const Step take{Step::Kind::take, 0, ""};

// Everything the writer takes, in order, when the steps run and the queue then closes.
std::vector<std::string> written(const std::vector<Step>& steps, std::size_t merge_from_lines) {
  LineQueue queue(1 << 20, merge_from_lines);
  std::vector<std::string> out;
  auto take_all = [&] {
    for (std::string& taken : queue.take()) out.push_back(std::move(taken));
  };
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Kind::line: queue.push(step.source, step.text); break;
      case Step::Kind::count: queue.push_count(step.source, step.text); break;
      case Step::Kind::take: take_all(); break;
    }
  }
  queue.close();
  take_all();
  return out;
}

}  // namespace

// Source 0 is the main thread (replies, starts), 1 a scan, 2 a thumbnail job.
TEST(LineQueue, MergesAJobsWaitingCountsAndKeepsEveryOtherLineInOrder) {
  struct Case {
    const char* rule;
    std::vector<Step> steps;
    std::vector<std::string> expected;
    std::size_t merge_from_lines = 1;
  };
  const Case cases[] = {
      {"a job's counts in a row leave as its last",
       {line(0, "running"), line(0, "ok"), line(1, "Found 1200"), count(1, "Indexed 1"), count(1, "Indexed 500"),
        count(1, "Indexed 1000"), count(1, "Indexed 1200"), line(1, "Scan complete"), line(1, "stopped")},
       {"running", "ok", "Found 1200", "Indexed 1200", "Scan complete", "stopped"}},
      {"a line of the job between two counts keeps both",
       {count(2, "Generated 1"), line(2, "Thumbnail failed: a"), count(2, "Generated 10")},
       {"Generated 1", "Thumbnail failed: a", "Generated 10"}},
      {"other sources' lines between do not keep a count, and stay before its successor",
       {count(1, "Indexed 1"), line(0, "reply"), line(2, "Generating 3"), count(1, "Indexed 500")},
       {"reply", "Generating 3", "Indexed 500"}},
      {"two jobs' counts interleaved: each job's last, in the order they came",
       {count(1, "Indexed 1"), count(2, "Generated 1"), count(1, "Indexed 500"), count(2, "Generated 10"),
        count(1, "Indexed 1000")},
       {"Generated 10", "Indexed 1000"}},
      {"counts of different sources are never merged, even with the same text",
       {count(1, "Indexed 1"), count(2, "Indexed 1")},
       {"Indexed 1", "Indexed 1"}},
      {"lines are never merged",
       {line(2, "Thumbnail failed: a"), line(2, "Thumbnail failed: a"), line(0, "x"), line(0, "x")},
       {"Thumbnail failed: a", "Thumbnail failed: a", "x", "x"}},
      {"a count already taken is not taken back",
       {count(1, "Indexed 1"), take, count(1, "Indexed 500"), count(1, "Indexed 1000")},
       {"Indexed 1", "Indexed 1000"}},
      {"a count is kept while fewer lines than the threshold wait (a reader that keeps up)",
       {count(1, "Indexed 1"), count(1, "Indexed 500"), line(0, "reply"), count(1, "Indexed 1000"),
        count(1, "Indexed 1500"), count(1, "Indexed 2000")},
       {"Indexed 1", "Indexed 500", "reply", "Indexed 2000"},
       4},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.steps, c.merge_from_lines), c.expected) << c.rule;
}

// A full queue holds up a line until the writer takes, never a count; a closed
// queue holds up nothing.
TEST(LineQueue, ALineWaitsForRoomACountNever) {
  LineQueue queue(10, 1);
  queue.push(0, "0123456789");  // the budget spent
  std::atomic<bool> pushed{false};
  std::thread sender([&] {
    queue.push(2, "Thumbnail failed: a");
    pushed.store(true);
  });
  queue.push_count(1, "Indexed 500");  // returns while the queue is full
  queue.push_count(1, "Indexed 1000");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(pushed.load()) << "a line went in past the budget";
  std::vector<std::string> first = queue.take();
  sender.join();
  EXPECT_EQ(first, (std::vector<std::string>{"0123456789", "Indexed 1000"}));
  EXPECT_EQ(queue.take(), std::vector<std::string>{"Thumbnail failed: a"});

  queue.push(0, "0123456789");
  queue.close();
  queue.push(0, "after close");  // would wait for a writer that is gone
  EXPECT_EQ(queue.take(), (std::vector<std::string>{"0123456789", "after close"}));
  EXPECT_EQ(queue.take(), std::vector<std::string>{});
}

}  // namespace shelvora
