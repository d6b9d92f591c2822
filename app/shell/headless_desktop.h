#pragma once
// The desktop of a process without a window: no folder dialog can be shown, so
// pick_folder answers as a cancelled dialog does.

#include <memory>

#include "app/shell/desktop.h"

std::shared_ptr<Desktop> make_headless_desktop();
