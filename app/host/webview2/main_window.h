#pragma once
// Shelvora's one Win32 window: title "Shelvora", 800 x 600 logical pixels inside,
// placed by the system, resizable down to the size at which every control of the
// page still shows, with the program's icon. Its whole client area is the web
// view. Window thread only.

#include <windows.h>

#include <WebView2.h>
#include <wrl/client.h>

#include "app/host/webview2/webview_event_sink.h"
#include "base/error.h"

namespace shelvora {

// What the window procedure works with; outlives the window.
struct WindowState {
  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;  // once the web view exists
  WebViewEventSink* sink = nullptr;                             // once the back end is wired
};

// Creates the window, shown and focused.
Result<HWND> create_main_window(HINSTANCE instance, WindowState& state);

// Makes the web view fill the window's client area.
void fit_web_view(HWND window, const WindowState& state);

}  // namespace shelvora
