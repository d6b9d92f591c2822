#pragma once
// An application handle for tests: fresh flags, a recording sink and the headless
// desktop, plus a synchronous way to call a command through the guarded dispatcher the hosts use.

#include <memory>
#include <string>

#include "app/commands/wire.h"
#include "app/shell/headless_desktop.h"
#include "tests/support/recording_sink.h"

namespace shelvora {

struct TestApp {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  AppHandle handle{std::make_shared<AppState>(), sink, make_headless_desktop()};

  // Runs the command and returns its outcome: the compact JSON of the value, or the
  // failure text prefixed with "err: ".
  std::string call(const std::string& name, const std::string& args_json = "{}") const {
    std::string out = "(no reply)";
    dispatch_guarded(name, Json::parse(args_json), handle, [&out](Result<Json> outcome) {
      out = outcome ? outcome->dump() : "err: " + outcome.error().text;
    });
    return out;
  }
};

}  // namespace shelvora
