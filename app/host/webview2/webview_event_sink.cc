/*
 * Hands queued page messages to the web view in batches. attach stores the view and flushes at
 * once, so messages that were already waiting go out.
 */
#include "app/host/webview2/webview_event_sink.h"

#include <vector>

#include "base/wide_text_windows.h"

namespace shelvora {

void WebViewEventSink::attach(ICoreWebView2* webview) {
  webview_ = webview;
  flush();
}

void WebViewEventSink::flush() {
  if (!webview_) return;  // the batch waits for the page
  const std::vector<PageMessage> batch = take_batch();
  if (batch.empty()) return;
  webview_->PostWebMessageAsString(wide_from_utf8(event_batch_json(batch)).c_str());
}

}  // namespace shelvora
