#pragma once
// What commands and jobs receive from the shell: the job flags, the event sink and
// the desktop. Jobs keep a copy; the shared pointers keep the flags and the sink alive
// for as long as any job holds them.

#include <memory>

#include "app/core/app_state.h"
#include "app/core/desktop.h"
#include "app/core/events.h"

namespace shelvora {

struct AppHandle {
  std::shared_ptr<AppState> state;
  std::shared_ptr<EventSink> sink;
  std::shared_ptr<Desktop> desktop;
};

}  // namespace shelvora
