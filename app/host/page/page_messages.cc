/*
 * Builds the texts that pass between window and page. Outgoing messages become one JSON array,
 * which dispatch_script wraps in a call; an incoming drop report is checked step by step and
 * rebuilt with the file paths, and a report that fails a check yields nothing.
 */
#include "app/host/page/page_messages.h"

#include <cstdint>

#include "base/json.h"

namespace shelvora {

std::string event_batch_json(const std::vector<PageMessage>& batch) {
  std::string text = "[";
  bool first = true;
  for (const PageMessage& message : batch) {
    if (!first) text += ',';
    first = false;
    text += '[';
    text += message.event ? json_text(Json(*message.event)) : "null";
    text += ',';
    // Encoded as a JSON string, not spliced in as JSON: the payload {"a":1} leaves as "{\"a\":1}".
    text += json_text(Json(message.payload_json));
    text += ']';
  }
  text += ']';
  return text;
}

std::string dispatch_script(const std::vector<PageMessage>& batch) {
  return "window.__shelvoraDispatch(" + event_batch_json(batch) + ");";
}

std::optional<std::string> drop_notification_json(std::string_view message, const std::vector<std::string>& paths) {
  // A report is a few dozen bytes; nothing longer, or deeper, is read.
  if (message.size() > 256) return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value, which is no object and so
  // is refused below.
  const Json report = Json::parse(message, nullptr, false);
  if (!report.is_object() || !report.contains("drop")) return std::nullopt;
  const Json& at = report["drop"];
  const auto coordinate = [&at](const char* key) -> std::optional<std::int64_t> {
    // The contains() test must come first, because [] on a const object requires the key to exist.
    // A fraction such as 1.5 is refused, not rounded.
    if (!at.is_object() || !at.contains(key) || !at[key].is_number_integer()) return std::nullopt;
    return at[key].get<std::int64_t>();
  };
  const auto x = coordinate("x");
  const auto y = coordinate("y");
  if (!x || !y) return std::nullopt;
  Json notification = Json::object();
  notification["type"] = "drop";
  notification["paths"] = paths;
  notification["position"] = {{"x", *x}, {"y", *y}};
  return json_text(notification);
}

}  // namespace shelvora
