/*
 * Senders append under one mutex and signal lines_; take() moves the whole deque out in one go,
 * zeroes the byte total and signals room_. Closing wakes both sides, and lines already queued
 * still come out.
 */
#include "app/host/bridge/line_queue.h"

#include <utility>

namespace shelvora {

void LineQueue::append(Waiting waiting) {
  waiting_bytes_ += waiting.line.size();
  waiting_.push_back(std::move(waiting));
  lines_.notify_one();
}

void LineQueue::push(std::uint64_t source, std::string line) {
  // The budget is tested before the line is added, so one line may overshoot it: with a budget of
  // 100 and 99 bytes waiting, a 50-byte line still enters.
  std::unique_lock lock(mutex_);
  // After close the writer may be gone: nothing would make room.
  room_.wait(lock, [&] { return waiting_bytes_ < budget_bytes_ || closed_; });
  append(Waiting{source, false, std::move(line)});
}

void LineQueue::push_count(std::uint64_t source, std::string line) {
  std::lock_guard lock(mutex_);
  if (waiting_.size() < merge_from_lines_) return append(Waiting{source, true, std::move(line)});
  // Searches from the newest line back and stops at the source's latest one. A count followed by a
  // text of its source therefore stays, and the new count is appended behind both.
  for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
    if (it->source != source) continue;
    if (it->count) {
      waiting_bytes_ -= it->line.size();
      // base() of a reverse iterator points one past its element, hence the step to next.
      waiting_.erase(std::next(it).base());
    }
    break;
  }
  append(Waiting{source, true, std::move(line)});
}

std::vector<std::string> LineQueue::take() {
  std::vector<std::string> batch;
  {
    std::unique_lock lock(mutex_);
    lines_.wait(lock, [&] { return !waiting_.empty() || closed_; });
    batch.reserve(waiting_.size());
    for (Waiting& waiting : waiting_) batch.push_back(std::move(waiting.line));
    waiting_.clear();
    waiting_bytes_ = 0;
  }
  // One take may free room for several blocked senders.
  room_.notify_all();
  return batch;
}

void LineQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  lines_.notify_all();
  room_.notify_all();
}

}  // namespace shelvora
