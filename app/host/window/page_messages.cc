#include "app/host/window/page_messages.h"

namespace {

// Compact, and lenient with bytes that are not UTF-8 (a file name may hold any).
std::string to_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::optional<PageCall> read_page_call(const std::string& text) {
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  auto name = message.find("cmd");
  if (name == message.end() || !name->is_string()) return std::nullopt;
  auto args = message.find("args");
  return PageCall{name->get<std::string>(), args == message.end() ? Json::object() : *args};
}

std::string answer_envelope(const Result<Json>& outcome) {
  Json envelope = Json::object();
  if (outcome)
    envelope["ok"] = *outcome;
  else
    envelope["err"] = outcome.error().text;
  return to_text(envelope);
}

std::string dispatch_script(const std::vector<PageMessage>& batch) {
  std::string script = "window.__shelvoraDispatch([";
  bool first = true;
  for (const PageMessage& message : batch) {
    if (!first) script += ',';
    first = false;
    script += '[';
    script += message.event ? to_text(Json(*message.event)) : "null";
    script += ',';
    script += to_text(Json(message.payload_json));
    script += ']';
  }
  script += "]);";
  return script;
}
