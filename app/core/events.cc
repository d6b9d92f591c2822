#include "app/core/events.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

bool valid_event_name(std::string_view name) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
  const std::int32_t length = static_cast<std::int32_t>(name.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
    if (u_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_') continue;
    return false;
  }
  return length > 0;
}

Status emit_status(EventSink& sink, std::string_view name, bool running) {
  return broadcast(sink, name, running ? R"({"running":true})" : R"({"running":false})");
}

}  // namespace

Status broadcast(EventSink& sink, std::string_view name, std::string payload_json) {
  if (!valid_event_name(name)) {
    return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return sink.deliver(std::string(name), std::move(payload_json));
}

Status emit_progress(EventSink& sink, std::string_view text) {
  return broadcast(sink, "scan-progress", nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Status emit_scan_status(EventSink& sink, bool running) { return emit_status(sink, "scan-status", running); }
Status emit_reset_status(EventSink& sink, bool running) { return emit_status(sink, "reset-status", running); }
Status emit_thumbnail_status(EventSink& sink, bool running) { return emit_status(sink, "thumbnail-status", running); }
