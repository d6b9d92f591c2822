// The page's commands off the window's thread: catalogue commands run on the
// command thread while the window's thread stays free, the folder dialog and the
// desktop's commands on the window's thread, and the answers reach the page on the
// window's thread in the order of the calls.

#include "app/host/page/command_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/host/page/command_queue.h"
#include "app/host/page/window_tasks.h"

namespace shelvora {

namespace {

using namespace std::chrono_literals;

// The test's thread plays the window's: posted tasks wait until pump() runs them.
class TestWindow {
 public:
  CommandThread::PostToWindow poster() {
    return [this](CommandThread::Task task) {
      ++posted;
      if (!tasks_.push(std::move(task))) return;
      std::lock_guard lock(mutex_);
      woken_ = true;
      wake_.notify_one();
    };
  }
  // Runs posted tasks until done() holds; false when it does not within a few seconds.
  template <class Done>
  bool pump(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_until(lock, deadline, [this] { return woken_; })) return false;
      woken_ = false;
      lock.unlock();
      tasks_.run_all();
    }
    return true;
  }
  void run_posted() { tasks_.run_all(); }

  std::atomic<int> posted = 0;

 private:
  WindowTasks tasks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

struct Ran {
  std::string name;
  std::thread::id thread;
};

}  // namespace

TEST(CommandThread, RunsCatalogueCommandsOffTheWindowThreadAndAnswersThereInCallOrder) {
  const std::thread::id window_thread = std::this_thread::get_id();
  TestWindow window;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::mutex ran_mutex;
  std::vector<Ran> ran;
  CommandThread commands(
      [&](const std::string& name, const Json& args, Reply reply) {
        {
          std::lock_guard lock(ran_mutex);
          ran.push_back({name, std::this_thread::get_id()});
        }
        if (args.contains("wait")) opened.wait();
        reply(Json(name));
      },
      window.poster());
  CommandQueue queue(
      [&](const std::string& name, const Json& args, Reply reply) { commands.run(name, args, std::move(reply)); });

  std::vector<std::pair<std::string, std::thread::id>> answers;
  const std::vector<std::pair<std::string, Json>> calls = {{"search_files", Json{{"wait", true}}},
                                                           {"get_folders", Json::object()},
                                                           {"pick_folder", Json::object()},
                                                           {"show_in_folder", Json::object()},
                                                           {"scan_folder", Json::object()}};
  for (const auto& [name, args] : calls) {
    queue.submit({name, args, [&](Result<Json> outcome) {
                    answers.emplace_back(outcome ? outcome->get<std::string>() : "failed", std::this_thread::get_id());
                  }});
  }
  // The slow search holds the calls after it, not the window's thread.
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(queue.waiting(), calls.size() - 1);
  gate.set_value();
  ASSERT_TRUE(window.pump([&] { return answers.size() == calls.size(); })) << answers.size() << " answers";

  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(answers[i].first, calls[i].first) << "answer " << i;
    EXPECT_EQ(answers[i].second, window_thread) << calls[i].first << " answered off the window's thread";
    ASSERT_EQ(ran[i].name, calls[i].first);
    EXPECT_EQ(ran[i].thread == window_thread, CommandThread::runs_on_window_thread(ran[i].name)) << ran[i].name;
  }
  EXPECT_NE(ran[0].thread, window_thread);
}

// Closing the window while a command runs: the command ends, its answer is dropped.
TEST(CommandThread, GoingAwayLetsTheRunningCommandEndAndDropsItsAnswer) {
  TestWindow window;
  std::promise<void> started;
  bool answered = false;
  {
    CommandThread commands(
        [&](const std::string&, const Json&, Reply reply) {
          started.set_value();
          std::this_thread::sleep_for(100ms);
          reply(Json(nullptr));
        },
        window.poster());
    commands.run("search_files", Json::object(), [&](Result<Json>) { answered = true; });
    started.get_future().wait();
  }
  EXPECT_EQ(window.posted, 1);
  window.run_posted();
  EXPECT_FALSE(answered);
}

}  // namespace shelvora
