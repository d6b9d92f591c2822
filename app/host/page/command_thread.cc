/*
 * Hands a call to a worker thread and brings its answer back. run() files the Reply under a number
 * and queues a task, loop() executes the task outside the lock, and the answer is posted to the
 * window's thread, which finds the Reply by that number. The Reply stays in the map meanwhile; the
 * number crosses the threads in its place.
 */
#include "app/host/page/command_thread.h"

#include <array>
#include <utility>

namespace shelvora {

CommandThread::CommandThread(CommandQueue::Runner run, PostToWindow post_to_window)
    : run_(std::move(run)), post_to_window_(std::move(post_to_window)), thread_([this] { loop(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    work_.clear();
  }
  wake_.notify_one();
  // The task under way uses run_ and post_to_window_, so the thread must end before the members
  // are destroyed.
  thread_.join();
  // Answers already posted share this map; once it is empty they find no Reply and return.
  replies_->clear();
}

bool CommandThread::runs_on_window_thread(std::string_view name) {
  constexpr std::array<std::string_view, 3> kWindowCommands = {"pick_folder", "open_in_explorer", "show_in_folder"};
  for (const std::string_view command : kWindowCommands) {
    if (name == command) return true;
  }
  return false;
}

void CommandThread::run(const std::string& name, const Json& args, Reply reply) {
  if (runs_on_window_thread(name)) return run_(name, args, std::move(reply));
  const std::uint64_t call = next_call_++;
  replies_->emplace(call, std::move(reply));
  // Name and args are captured by value, as the caller's references may be gone when the task
  // runs.
  auto task = [this, call, replies = replies_, name, args] {
    run_(name, args, [this, call, replies](Result<Json> outcome) {
      post_to_window_([call, replies, outcome = std::move(outcome)]() mutable {
        const auto found = replies->find(call);
        if (found == replies->end()) return;  // the runner is gone
        Reply page_reply = std::move(found->second);
        // Removed before it is called, so a second answer under the same number would find
        // nothing.
        replies->erase(found);
        page_reply(std::move(outcome));
      });
    });
  };
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void CommandThread::loop() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
      if (stopping_) return;
      task = std::move(work_.front());
      work_.pop_front();
    }
    task();
  }
}

}  // namespace shelvora
