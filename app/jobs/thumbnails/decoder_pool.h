#pragma once
// Threads that prepare the thumbnails of a work list ahead of the job's thread,
// which takes them in list order and alone records them. The decoders run at most a
// few pictures ahead of the job, and their decodes share one memory budget, so a
// picture that would need more than is left waits for others to finish; a prepared
// picture waiting for its turn holds only its JPEG. No picture is begun while a stop
// is requested.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/jobs/thumbnails/decode_memory.h"
#include "app/jobs/thumbnails/prepared_thumbnail.h"

namespace shelvora {

class DecoderPool {
 public:
  // The list and the budget must outlive the pool. Starts up to `decoders` threads
  // (fewer when the system will not make them).
  DecoderPool(const std::vector<PendingThumbnail>& list, unsigned decoders, const std::atomic<bool>& stop_requested,
              DecodeMemoryBudget& budget = shared_decode_memory_budget());
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;
  // Lets the pictures in work finish (a stop request cuts their decode short),
  // drops every prepared one not taken, and joins the threads.
  ~DecoderPool();

  // Entry i of the list, once prepared; called for i = 0, 1, 2, ... in order. An
  // entry that no decoder began (a stop was requested when its turn came, or there
  // are no decoder threads) comes back not_begun.
  PreparedThumbnail take(std::size_t i);

 private:
  void decode_in_turn();

  const std::vector<PendingThumbnail>& list_;
  const std::atomic<bool>& stop_requested_;
  DecodeMemoryBudget& budget_;
  std::size_t ahead_;  // how many entries past the job's may be begun or waiting

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;   // the next entry a decoder begins
  std::size_t taken_ = 0;  // entries the job has taken
  bool closing_ = false;
  std::vector<std::optional<PreparedThumbnail>> prepared_;  // by entry, until taken
  std::vector<std::thread> threads_;
};

}  // namespace shelvora
