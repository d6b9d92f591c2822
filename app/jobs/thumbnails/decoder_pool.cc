/*
 * Decoder threads claim list entries in ascending order under one mutex, prepare them with the
 * mutex released, and store each result in its entry's slot until take() moves it out. One
 * condition variable signals both a filled slot and the room a take makes.
 */
#include "app/jobs/thumbnails/decoder_pool.h"

#include <system_error>

namespace shelvora {

DecoderPool::DecoderPool(const std::vector<PendingThumbnail>& list, unsigned decoders,
                         const std::atomic<bool>& stop_requested, DecodeMemoryBudget& budget)
    : list_(list),
      stop_requested_(stop_requested),
      budget_(budget),
      ahead_(2 * std::size_t(decoders)),
      prepared_(list.size()) {
  for (unsigned d = 0; d < decoders; ++d) {
    try {
      threads_.emplace_back([this] { decode_in_turn(); });
    } catch (const std::system_error&) {
      break;  // the job's thread prepares what no decoder takes
    }
  }
}

DecoderPool::~DecoderPool() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DecoderPool::decode_in_turn() {
  for (;;) {
    std::size_t i = 0;
    {
      std::unique_lock lock(mutex_);
      // With 3 decoders ahead_ is 6, so after two takes entry 7 may begin but entry 8 waits.
      changed_.wait(lock, [&] { return closing_ || next_ >= list_.size() || next_ < taken_ + ahead_; });
      if (closing_ || next_ >= list_.size()) return;
      i = next_++;
    }
    PreparedThumbnail made;
    // On a stop the default result is still stored below, since take() waits until the slot holds
    // something.
    if (!stop_requested_.load()) made = prepare_thumbnail(list_[i], stop_requested_, budget_);
    {
      const std::lock_guard lock(mutex_);
      prepared_[i] = std::move(made);
    }
    changed_.notify_all();
  }
}

PreparedThumbnail DecoderPool::take(std::size_t i) {
  if (threads_.empty()) return {};
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return prepared_[i].has_value(); });
  PreparedThumbnail made = std::move(*prepared_[i]);
  prepared_[i].reset();
  taken_ = i + 1;
  lock.unlock();
  changed_.notify_all();
  return made;
}

}  // namespace shelvora
