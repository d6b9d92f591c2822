#include "app/jobs/thumbnails/thumbnail_file.h"

namespace shelvora {

std::filesystem::path thumbnail_file_path(const std::filesystem::path& folder, std::int64_t id) {
  return folder / ("file_" + std::to_string(id) + ".jpg");
}

}  // namespace shelvora
