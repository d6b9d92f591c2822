#pragma once
// The desktop operations behind pick_folder, open_in_explorer and show_in_folder.
// The window provides the real ones; the headless bridge has no dialog to show.
// Called on the main thread only.

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace shelvora {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Shows the folder picker and calls done exactly once: the chosen folder's path,
  // or nullopt when cancelled or when no dialog can be shown. Never fails.
  virtual void pick_folder(std::function<void(std::optional<std::string>)> done) = 0;
  // Opens the path with its default application; fails with "IO error".
  virtual Status open_path(const std::string& path) = 0;
  // Shows the file selected in the file manager, or its folder opened;
  // fails with "program not found" when nothing can be started.
  virtual Status show_in_folder(const std::string& path) = 0;
};

}  // namespace shelvora
