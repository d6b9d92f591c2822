#pragma once
// Connects the page to the command queue over window.chrome.webview: injects the
// bridge script (window.shelvora) into every document before its own scripts,
// takes the page's calls and posts each answer back as a string message
// {"id", "ok"} or {"id", "err"}. Only the page on the private origin is served.
// The page's drop message, which carries the dropped File objects, becomes the
// window's drop notification with their full paths. Window thread only.

#include <WebView2.h>

#include <functional>

#include "app/host/webview2/webview_event_sink.h"
#include "app/host/page/command_queue.h"

namespace shelvora {

// The queue and the sink must outlive the view. ready runs once the script is in
// place, with its outcome: navigate only then.
HRESULT install_bridge(ICoreWebView2* webview, CommandQueue& queue, WebViewEventSink& sink,
                       std::function<void(HRESULT)> ready);

}  // namespace shelvora
