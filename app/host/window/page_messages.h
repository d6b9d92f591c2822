#pragma once
// The script that hands a batch of events to the page, built without GTK.

#include <optional>
#include <string>
#include <vector>

namespace shelvora {

// One item on its way to the page: an event by name, or, without a name, a
// drag-and-drop notification of the window. payload_json is JSON text.
struct PageMessage {
  std::optional<std::string> event;
  std::string payload_json;
};

// The script that hands the batch, in order, to the page's bridge. Each payload
// travels as a string the page parses on its own, so one malformed payload costs
// only its own event and not the whole batch.
std::string dispatch_script(const std::vector<PageMessage>& batch);

}  // namespace shelvora
