/*
 * Shares one fixed number of bytes among concurrent decodes, with a queue of tickets and a running
 * sum under one mutex. A caller queues, sleeps until its ticket leads and its bytes fit, then gets
 * a handle that subtracts them again when reset or destroyed. Handles keep a plain pointer, so the
 * budget must outlive them.
 */
#include "app/jobs/thumbnails/decode_memory.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "app/jobs/thumbnails/decode.h"

namespace shelvora {

namespace {

// A stop request is a plain flag that nobody signals: a waiting reservation looks at
// it this often.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

// Rounds up, so a need one byte over 512 MiB reads as 513 MiB.
std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

DecodeMemoryBudget::Reservation& DecodeMemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    reset();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    // Emptied, or both handles would release the same bytes.
    other.budget_ = nullptr;
  }
  return *this;
}

void DecodeMemoryBudget::Reservation::reset() {
  if (budget_) budget_->release(bytes_);
  budget_ = nullptr;
}

Result<DecodeMemoryBudget::Reservation> DecodeMemoryBudget::reserve(std::uint64_t bytes,
                                                                    const std::atomic<bool>* stop_requested) {
  if (bytes > total_) {
    return fail("picture too large to decode: it needs " + mebibytes(bytes) + " of memory, more than the " +
                mebibytes(total_) + " all decoders share");
  }
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  waiting_.push_back(ticket);
  // With 70 of 100 reserved, a leading request for 50 also holds back a later one for 20.
  while (waiting_.front() != ticket || reserved_ + bytes > total_) {
    if (stop_requested && stop_requested->load()) {
      // The ticket may be anywhere in the queue; left behind, it would block every later one.
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
      lock.unlock();
      released_.notify_all();
      return fail("stopped");
    }
    released_.wait_for(lock, kStopPoll);
  }
  waiting_.pop_front();
  reserved_ += bytes;
  if (reserved_ > peak_) peak_ = reserved_;
  lock.unlock();
  released_.notify_all();  // the next in line may fit too
  return Reservation(this, bytes);
}

std::uint64_t DecodeMemoryBudget::peak() const {
  const std::lock_guard lock(mutex_);
  return peak_;
}

std::size_t DecodeMemoryBudget::waiting() const {
  const std::lock_guard lock(mutex_);
  return waiting_.size();
}

void DecodeMemoryBudget::release(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    reserved_ -= bytes;
  }
  // Wakes all, since only the front ticket can proceed.
  released_.notify_all();
}

DecodeMemoryBudget& shared_decode_memory_budget() {
  static DecodeMemoryBudget budget(kDecodeMemoryLimit);
  return budget;
}

}  // namespace shelvora
