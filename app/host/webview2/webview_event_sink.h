#pragma once
// The WebView2 window's event sink: any thread may deliver; the events wait in
// one queue (PageMessageQueue) and the window's thread, woken by a posted window
// message, hands them to the page in batches, in the order delivered. A timer of
// the window takes the queue too, should a wake-up ever be lost (a full message
// queue refuses PostMessage), so nothing is dropped while the page is shown.

#include <windows.h>

#include <WebView2.h>
#include <wrl/client.h>

#include <string>

#include "app/core/events.h"
#include "app/host/window/page_message_queue.h"

namespace shelvora {

class WebViewEventSink : public EventSink {
 public:
  // The window message that asks the window's thread to flush.
  static constexpr UINT kFlushMessage = WM_APP + 1;

  explicit WebViewEventSink(HWND window) : window_(window) {}

  // Any thread.
  Status deliver(std::string name, std::string payload_json) override;
  // Any thread: a drag-and-drop notification of the window, as JSON text; it
  // shares the events' queue and so their order.
  void deliver_drag_drop(std::string notification_json);

  // Window thread: the web view whose page gets the batches. Until then they wait.
  void attach(ICoreWebView2* webview);
  // Window thread: posts what waits to the page as one message.
  void flush();

 private:
  void enqueue(PageMessage message);

  HWND window_;
  PageMessageQueue queue_;
  Microsoft::WRL::ComPtr<ICoreWebView2> webview_;  // Window thread only.
};

}  // namespace shelvora
