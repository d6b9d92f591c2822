#include "app/host/window/page_messages.h"

#include "base/json.h"

namespace shelvora {

std::string dispatch_script(const std::vector<PageMessage>& batch) {
  std::string script = "window.__shelvoraDispatch([";
  bool first = true;
  for (const PageMessage& message : batch) {
    if (!first) script += ',';
    first = false;
    script += '[';
    script += message.event ? json_text(Json(*message.event)) : "null";
    script += ',';
    script += json_text(Json(message.payload_json));
    script += ']';
  }
  script += "]);";
  return script;
}

}  // namespace shelvora
