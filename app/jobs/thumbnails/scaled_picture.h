#pragma once
// Reading a picture file into its thumbnail-sized picture.

#include <filesystem>

#include "app/jobs/thumbnails/picture.h"
#include "base/error.h"

namespace shelvora {

// Decodes the file with the decoder its extension names (png; jpg or jpeg; webp; in
// any case), never by its content, and scales it to fit the thumbnail box. Fails for
// any other extension and whenever the decoder fails.
Result<Picture> load_scaled_picture(const std::filesystem::path& path);

}  // namespace shelvora
