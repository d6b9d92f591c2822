#pragma once
// The GTK window's event sink: the shared queue (PageEventSink), taken by an
// idle callback of the main loop.

#include <webkit2/webkit2.h>

#include "app/host/page/page_event_sink.h"

namespace shelvora {

class WindowEventSink : public PageEventSink {
 public:
  // Main thread, before the main loop runs: the view whose page gets the batches.
  // The sink does not own it and forgets it when the view is finalized.
  void attach(WebKitWebView* view);

 private:
  void wake_main_thread() override;
  static gboolean flush(gpointer self);

  WebKitWebView* view_ = nullptr;  // Main thread only.
};

}  // namespace shelvora
