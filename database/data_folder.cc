/*
 * Builds the catalogue's paths from one root folder. Only data_root asks for a folder to be
 * created; the path functions just join names, leaving it to callers to make what is missing.
 */
#include "database/data_folder.h"

namespace shelvora {

namespace fs = std::filesystem;

Result<fs::path> data_root_path() {
  auto base = data_base();
  if (!base) return std::unexpected(base.error());
  return *base / "Shelvora";
}

Result<fs::path> data_root() {
  auto root = data_root_path();
  if (!root) return root;
  if (auto made = create_folders(*root); !made) return std::unexpected(made.error());
  return root;
}

fs::path catalogue_path(const fs::path& root) { return root / "data" / "archive.db"; }

fs::path thumbnails_directory(const fs::path& root) { return root / "data" / "cache" / "thumbnails" / "images"; }

}  // namespace shelvora
