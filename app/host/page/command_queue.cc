#include "app/host/page/command_queue.h"

#include <utility>

namespace shelvora {

void CommandQueue::submit(CommandCall call) {
  waiting_.push_back(std::move(call));
  if (!draining_) drain();
}

// A loop, not recursion: a long run of calls that answer at once must not deepen
// the stack with each one.
void CommandQueue::drain() {
  draining_ = true;
  while (!answer_pending_ && !waiting_.empty()) {
    CommandCall call = std::move(waiting_.front());
    waiting_.pop_front();
    answer_pending_ = true;
    runner_(call.name, call.args, [this, reply = std::move(call.reply)](Result<Json> outcome) {
      reply(std::move(outcome));
      answer_pending_ = false;
      if (!draining_) drain();  // a late answer resumes the queue
    });
  }
  draining_ = false;
}

}  // namespace shelvora
