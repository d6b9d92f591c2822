#pragma once
// Reading a picture file into its thumbnail-sized picture.

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "app/jobs/thumbnails/decode_memory.h"
#include "app/jobs/thumbnails/picture.h"
#include "base/error.h"

namespace shelvora {

// Decodes the open file with the decoder the extension of its name picks (png; jpg
// or jpeg; webp; in any case), never by its content, and scales it to fit the
// thumbnail box. Fails for any other extension and whenever the decoder fails,
// also when stop_requested is seen during the decode (see decode.h). The decode's
// memory comes from the budget.
Result<Picture> load_scaled_picture(std::FILE* file, const std::filesystem::path& name,
                                    const std::atomic<bool>* stop_requested = nullptr,
                                    DecodeMemoryBudget& budget = shared_decode_memory_budget());

// Opens the file (see source_file.h) and decodes it as above.
Result<Picture> load_scaled_picture(const std::filesystem::path& path);

}  // namespace shelvora
