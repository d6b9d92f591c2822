#pragma once
// How a batch of events reaches the page's bridge, the same for every host.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shelvora {

// One item on its way to the page: an event by name, or, without a name, a
// drag-and-drop notification of the window. payload_json is JSON text.
struct PageMessage {
  std::optional<std::string> event;
  std::string payload_json;
};

// The batch, in order, as the JSON array [[name, payloadText], ...] that the
// bridge script's dispatch takes (null for a notification's name). Each payload
// travels as a string the page parses on its own, so one malformed payload costs
// only its own event and not the whole batch. WebView2's window posts this text.
std::string event_batch_json(const std::vector<PageMessage>& batch);

// The script that hands the batch to the page's bridge, as WebKit's window runs it.
std::string dispatch_script(const std::vector<PageMessage>& batch);

// The WebView2 page reports a drop as {"drop":{"x":..,"y":..}} and sends the
// dropped File objects along, whose paths only the window can read: the drop
// notification for the page's listeners, {"type":"drop","paths":[...],
// "position":{"x","y"}}. Nothing when the message is no drop report.
std::optional<std::string> drop_notification_json(std::string_view message, const std::vector<std::string>& paths);

}  // namespace shelvora
