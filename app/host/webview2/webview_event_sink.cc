#include "app/host/webview2/webview_event_sink.h"

#include <utility>

#include "base/wide_text_windows.h"

namespace shelvora {

Status WebViewEventSink::deliver(std::string name, std::string payload_json) {
  enqueue(PageMessage{std::move(name), std::move(payload_json)});
  return {};
}

void WebViewEventSink::deliver_drag_drop(std::string notification_json) {
  enqueue(PageMessage{std::nullopt, std::move(notification_json)});
}

void WebViewEventSink::enqueue(PageMessage message) {
  // A refused post leaves the batch to the window's timer.
  if (queue_.push(std::move(message))) PostMessageW(window_, kFlushMessage, 0, 0);
}

void WebViewEventSink::attach(ICoreWebView2* webview) {
  webview_ = webview;
  flush();
}

void WebViewEventSink::flush() {
  if (!webview_) return;  // the batch waits for the page
  const std::vector<PageMessage> batch = queue_.take();
  if (batch.empty()) return;
  webview_->PostWebMessageAsString(wide_from_utf8(event_batch_json(batch)).c_str());
}

}  // namespace shelvora
