#pragma once
// The memory that every picture being decoded in the process shares. A decoder reads
// the picture's header, works out what its decode will hold at once, and reserves that
// before allocating it. A reservation that does not fit what is left waits until
// enough is released, first come first served, so a large picture is not overtaken
// for ever by small ones and at worst is decoded alone; one larger than the whole
// budget fails at once. Any thread may reserve.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "base/error.h"

namespace shelvora {

class DecodeMemoryBudget {
 public:
  explicit DecodeMemoryBudget(std::uint64_t total) : total_(total) {}
  DecodeMemoryBudget(const DecodeMemoryBudget&) = delete;
  DecodeMemoryBudget& operator=(const DecodeMemoryBudget&) = delete;

  // Bytes held until it is destroyed or reset.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
      other.budget_ = nullptr;
    }
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation() { reset(); }
    void reset();

   private:
    friend class DecodeMemoryBudget;
    Reservation(DecodeMemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    DecodeMemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until `bytes` fit beside what is reserved. Fails with a text for the user
  // when they could never fit, and with "stopped" when stop_requested is seen while
  // waiting.
  Result<Reservation> reserve(std::uint64_t bytes, const std::atomic<bool>* stop_requested);

  std::uint64_t total() const { return total_; }
  // The most reserved at once so far.
  std::uint64_t peak() const;
  // Reservations waiting for their turn or for memory.
  std::size_t waiting() const;

 private:
  void release(std::uint64_t bytes);

  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t reserved_ = 0;
  std::uint64_t peak_ = 0;
  std::uint64_t next_ticket_ = 0;      // handed to each reservation as it starts waiting
  std::deque<std::uint64_t> waiting_;  // tickets in turn; the front one may reserve
};

// The budget every decode shares unless given another: kDecodeMemoryLimit.
DecodeMemoryBudget& shared_decode_memory_budget();

}  // namespace shelvora
