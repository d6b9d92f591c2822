#include "app/shell/headless_desktop.h"

#include "app/shell/gio_desktop.h"

namespace shelvora {

namespace {

// Opening and showing go through GIO and the session bus as in the window; only the
// dialog is missing.
class HeadlessDesktop : public Desktop {
 public:
  void pick_folder(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  Status open_path(const std::string& path) override { return open_with_default_app(path); }
  Status show_in_folder(const std::string& path) override { return show_in_file_manager(path); }
};

}  // namespace

std::shared_ptr<Desktop> make_headless_desktop() { return std::make_shared<HeadlessDesktop>(); }

}  // namespace shelvora
