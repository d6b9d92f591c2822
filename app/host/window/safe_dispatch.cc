#include "app/host/window/safe_dispatch.h"

#include <exception>
#include <memory>

void dispatch_safely(const std::string& name, const Json& args, const AppHandle& app, Reply reply) {
  auto answered = std::make_shared<bool>(false);
  Reply once = [answered, reply = std::move(reply)](Result<Json> outcome) {
    if (*answered) return;
    *answered = true;
    reply(std::move(outcome));
  };
  try {
    dispatch(name, args, app, once);
  } catch (const std::exception& e) {
    once(fail("Command " + name + " failed: " + e.what()));
  } catch (...) {
    once(fail("Command " + name + " failed"));
  }
}
