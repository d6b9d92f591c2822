#include "app/commands/wire.h"

#include <exception>
#include <memory>

namespace shelvora {

namespace {

constexpr const char* kNotACall = "Invalid request: expected a JSON object with a string \"cmd\"";

// The deepest nesting of arrays and objects in the text, counted without parsing;
// stops counting once past the limit.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > kMaxRequestDepth) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Request read_request(std::string_view text) {
  if (nesting_depth(text) > kMaxRequestDepth) {
    return {nullptr, fail("Invalid request: nested deeper than " + std::to_string(kMaxRequestDepth) + " levels")};
  }
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return {nullptr, fail(kNotACall)};
  Request request{nullptr, fail(kNotACall)};
  if (auto id = message.find("id"); id != message.end()) request.id = std::move(*id);
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) return request;
  auto args = message.find("args");
  request.call = Call{command->get<std::string>(), args == message.end() ? Json::object() : std::move(*args)};
  return request;
}

void dispatch_guarded(std::string_view command, const Json& args, const AppHandle& app, Reply reply) {
  auto answered = std::make_shared<bool>(false);
  Reply once = [answered, reply = std::move(reply)](Result<Json> outcome) {
    if (*answered) return;
    *answered = true;
    reply(std::move(outcome));
  };
  try {
    dispatch(command, args, app, once);
  } catch (const std::exception& e) {
    once(fail("Command " + std::string(command) + " failed: " + e.what()));
  } catch (...) {
    once(fail("Command " + std::string(command) + " failed"));
  }
}

// Written piece by piece: an envelope object would copy the whole value first.
std::string answer_text(const Result<Json>& outcome, const Json* id) {
  std::string text = "{";
  if (id) text += "\"id\":" + json_text(*id) + ",";
  text += outcome ? "\"ok\":" + json_text(*outcome) : "\"err\":" + json_text(Json(outcome.error().text));
  text += '}';
  return text;
}

}  // namespace shelvora
