#include "database/data_folder.h"

namespace shelvora {

namespace fs = std::filesystem;

Result<fs::path> data_root() {
  auto base = data_base();
  if (!base) return std::unexpected(base.error());
  fs::path root = *base / "Shelvora";
  if (auto made = create_folders(root); !made) return std::unexpected(made.error());
  return root;
}

fs::path thumbnails_directory(const fs::path& root) { return root / "data" / "cache" / "thumbnails" / "images"; }

}  // namespace shelvora
