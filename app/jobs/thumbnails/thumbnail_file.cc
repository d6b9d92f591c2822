/*
 * Builds both paths as text, without touching the disk: id 7 gives file_7.jpg, and its part path
 * file_7.jpg.part.
 */
#include "app/jobs/thumbnails/thumbnail_file.h"

namespace shelvora {

std::filesystem::path thumbnail_file_path(const std::filesystem::path& folder, std::int64_t id) {
  return folder / ("file_" + std::to_string(id) + ".jpg");
}

std::filesystem::path thumbnail_part_path(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part += ".part";
  return part;
}

}  // namespace shelvora
