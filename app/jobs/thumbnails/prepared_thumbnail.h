#pragma once
// One picture's thumbnail made in memory, apart from the catalogue and the disk:
// reading, decoding, scaling and encoding touch nothing shared, so any thread may
// prepare a picture. Only the job's own thread records the outcome.

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/jobs/thumbnails/decode_memory.h"
#include "base/error.h"
#include "database/thumbnails.h"

namespace shelvora {

struct PreparedThumbnail {
  enum class Kind : std::uint8_t {
    not_begun,   // a stop request was seen before the picture was opened
    stopped,     // its decode gave up on a stop request: the row stays pending
    unreadable,  // missing, not a regular file, over the size limit, or not decodable: jpeg says why
    encoded,     // jpeg holds the thumbnail's bytes, or why the encoder failed
  };
  Kind kind = Kind::not_begun;
  Result<std::vector<std::uint8_t>> jpeg;
};

// Reads the picture, decodes it with memory from the budget (giving up when
// stop_requested is seen during the decode or while it waits for memory), scales it
// and encodes the JPEG.
PreparedThumbnail prepare_thumbnail(const PendingThumbnail& entry, const std::atomic<bool>& stop_requested,
                                    DecodeMemoryBudget& budget = shared_decode_memory_budget());

}  // namespace shelvora
