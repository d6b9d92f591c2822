/*
 * Turns events and drop notifications into messages, a notification being one without a name, and
 * wakes the main thread only when the queue reports that no take is scheduled yet.
 */
#include "app/host/page/page_event_sink.h"

#include <utility>

namespace shelvora {

Status PageEventSink::deliver(std::string name, std::string payload_json) {
  enqueue(PageMessage{std::move(name), std::move(payload_json)});
  // Reports only that the event is queued; the page may not have seen it yet.
  return {};
}

void PageEventSink::deliver_drag_drop(std::string notification_json) {
  enqueue(PageMessage{std::nullopt, std::move(notification_json)});
}

void PageEventSink::enqueue(PageMessage message) {
  if (queue_.push(std::move(message))) wake_main_thread();
}

}  // namespace shelvora
