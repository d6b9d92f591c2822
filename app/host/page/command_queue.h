#pragma once
// Runs the page's command calls one at a time, in arrival order. Most commands
// answer before they return; one that answers later (the folder picker, whose
// dialog leaves the main loop running) holds back every later call until it has
// answered. Main thread only.

#include <deque>
#include <functional>
#include <string>

#include "app/commands/dispatch.h"

namespace shelvora {

struct CommandCall {
  std::string name;
  Json args;
  Reply reply;  // called exactly once with the command's outcome
};

class CommandQueue {
 public:
  // Starts one call; must call its Reply exactly once, now or later.
  using Runner = std::function<void(const std::string& name, const Json& args, Reply reply)>;

  explicit CommandQueue(Runner runner) : runner_(std::move(runner)) {}
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Runs the call at once when nothing is pending, otherwise after the calls before it.
  void submit(CommandCall call);

  // Calls waiting behind a pending one (for tests).
  std::size_t waiting() const { return waiting_.size(); }

 private:
  void drain();

  Runner runner_;
  std::deque<CommandCall> waiting_;
  bool answer_pending_ = false;  // a started call has not answered yet
  bool draining_ = false;        // drain() is on the stack; an answer must not re-enter it
};

}  // namespace shelvora
