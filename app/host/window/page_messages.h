#pragma once
// The text that crosses between the window and its page, built and read without
// GTK: the command call the page sends, the answer it gets back, and the script
// that hands a batch of events to the page.

#include <optional>
#include <string>
#include <vector>

#include "app/commands/dispatch.h"

// A command call as the page's bridge sends it: {"cmd": name, "args": value}.
struct PageCall {
  std::string name;
  Json args;  // {} when the page sent none
};

// Nothing when the text is not such a call.
std::optional<PageCall> read_page_call(const std::string& text);

// {"ok": value} or {"err": "text"}: the page resolves with the value or rejects
// with exactly the text. Bytes that are not UTF-8 become U+FFFD, never a crash.
std::string answer_envelope(const Result<Json>& outcome);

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
