#pragma once
// The desktop of a process without a window. On Linux no folder dialog can be
// shown, so pick_folder answers as a cancelled dialog does; Windows shows its own.

#include <memory>

#include "app/core/desktop.h"

namespace shelvora {

std::shared_ptr<Desktop> make_headless_desktop();

}  // namespace shelvora
