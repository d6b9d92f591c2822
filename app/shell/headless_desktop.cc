#include "app/shell/headless_desktop.h"

namespace {

class HeadlessDesktop : public Desktop {
 public:
  void pick_folder(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  // Replaced by the GIO desktop once it is wired in.
  Status open_path(const std::string&) override { return fail("IO error"); }
  Status show_in_folder(const std::string&) override { return fail("program not found"); }
};

}  // namespace

std::shared_ptr<Desktop> make_headless_desktop() { return std::make_shared<HeadlessDesktop>(); }
