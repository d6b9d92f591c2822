#pragma once
// The window's event sink: any thread may deliver; the events wait in one queue
// and the main loop hands them to the page in batches, in the order delivered.
// Nothing is dropped while the page is shown.

#include <webkit2/webkit2.h>

#include <string>

#include "app/core/events.h"
#include "app/host/window/page_message_queue.h"

namespace shelvora {

class WindowEventSink : public EventSink {
 public:
  // Any thread.
  Status deliver(std::string name, std::string payload_json) override;
  // Any thread: a drag-and-drop notification of the window, as JSON text; it
  // shares the events' queue and so their order.
  void deliver_drag_drop(std::string notification_json);

  // Main thread, before the main loop runs: the view whose page gets the batches.
  // The sink does not own it and forgets it when the view is finalized.
  void attach(WebKitWebView* view);

 private:
  void enqueue(PageMessage message);
  static gboolean flush(gpointer self);

  PageMessageQueue queue_;
  WebKitWebView* view_ = nullptr;  // Main thread only.
};

}  // namespace shelvora
