#pragma once
// The command dispatcher: a command name and a JSON object of arguments in, a JSON
// value or a failure text out. Called one call at a time: on the bridge's main
// thread, or in a window on its command thread, with the folder dialog and the
// desktop's commands on the window's thread (app/host/page/command_thread.h).

#include <functional>
#include <string>
#include <string_view>

#include "app/core/app_handle.h"
#include "base/error.h"
#include "base/json.h"

namespace shelvora {

// Called exactly once with the command's outcome. Every command but pick_folder
// answers before dispatch returns; pick_folder answers when its dialog closes.
using Reply = std::function<void(Result<Json>)>;

void dispatch(std::string_view name, const Json& args, const AppHandle& app, Reply reply);

}  // namespace shelvora
