/*
 * Looks for a directory entry whose name begins with renderD; a folder that cannot be opened
 * counts as having none.
 */
#include "app/host/window/gpu_presence.h"

#include <system_error>

namespace shelvora {

bool has_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dri_folder, error);
  if (error) return false;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace shelvora
