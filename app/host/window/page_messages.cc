#include "app/host/window/page_messages.h"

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
    text += json_text(Json(message.payload_json));
    text += ']';
  }
  text += ']';
  return text;
}

std::string dispatch_script(const std::vector<PageMessage>& batch) {
  return "window.__shelvoraDispatch(" + event_batch_json(batch) + ");";
}

}  // namespace shelvora
