#include "app/shell/headless_desktop.h"
#include "app/shell/windows_desktop.h"

namespace shelvora {

// Windows shows its folder dialog without a window of ours, so the bridge has all
// three operations.
std::shared_ptr<Desktop> make_headless_desktop() { return make_windows_desktop(); }

}  // namespace shelvora
