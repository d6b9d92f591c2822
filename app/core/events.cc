/*
 * Turns progress texts and running flags into named events with JSON payloads and hands them to
 * the sink. Apart from counts, events pass through broadcast, which checks the name first; the
 * sink's status goes back to the caller.
 */
#include "app/core/events.h"

#include "base/json.h"
#include "base/unicode_properties.h"
#include "base/utf8.h"

namespace shelvora {

namespace {

// next_code_point moves i forward, so the loop has no step of its own. Undecodable bytes and the
// empty name are refused.
bool valid_event_name(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const int c = next_code_point(name, i);
    if (c < 0) return false;
    if (is_letter_or_digit(static_cast<char32_t>(c)) || c == '-' || c == '/' || c == ':' || c == '_') continue;
    return false;
  }
  return !name.empty();
}

Status emit_status(EventSink& sink, std::string_view name, bool running) {
  return broadcast(sink, name, running ? R"({"running":true})" : R"({"running":false})");
}

}  // namespace

// Only the name is checked; payload_json goes on as it is, so the caller must supply valid JSON.
Status broadcast(EventSink& sink, std::string_view name, std::string payload_json) {
  if (!valid_event_name(name)) {
    return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return sink.deliver(std::string(name), std::move(payload_json));
}

Status emit_progress(EventSink& sink, std::string_view text) {
  return broadcast(sink, "scan-progress", json_text(Json(std::string(text))));
}

// Calls the sink directly because deliver_count may replace a waiting count, which deliver must
// not do.
Status emit_count(EventSink& sink, std::string_view text) {
  return sink.deliver_count("scan-progress", json_text(Json(std::string(text))));
}

Status emit_scan_status(EventSink& sink, bool running) { return emit_status(sink, "scan-status", running); }
Status emit_reset_status(EventSink& sink, bool running) { return emit_status(sink, "reset-status", running); }
Status emit_thumbnail_status(EventSink& sink, bool running) { return emit_status(sink, "thumbnail-status", running); }

}  // namespace shelvora
