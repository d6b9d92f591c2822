#pragma once
// The WebView2 window's event sink: the shared queue (PageEventSink), taken by
// the window's thread when a posted window message wakes it. A timer of the
// window takes the queue too, should a wake-up ever be lost (a full message
// queue refuses PostMessage), so nothing is dropped while the page is shown.

#include <WebView2.h>
#include <windows.h>

#include <wrl/client.h>

#include "app/host/page/page_event_sink.h"

namespace shelvora {

class WebViewEventSink : public PageEventSink {
 public:
  // The window message that asks the window's thread to flush.
  static constexpr UINT kFlushMessage = WM_APP + 1;

  explicit WebViewEventSink(HWND window) : window_(window) {}

  // Window thread: the web view whose page gets the batches. Until then they wait.
  void attach(ICoreWebView2* webview);
  // Window thread: posts what waits to the page as one message.
  void flush();

 private:
  // A refused post leaves the batch to the window's timer.
  void wake_main_thread() override { PostMessageW(window_, kFlushMessage, 0, 0); }

  HWND window_;
  Microsoft::WRL::ComPtr<ICoreWebView2> webview_;  // Window thread only.
};

}  // namespace shelvora
