#pragma once
// Shelvora's one Win32 window: title "Shelvora", 800 x 600 logical pixels inside,
// placed by the system, resizable down to the size at which every control of the
// page still shows, with the program's icon. Its whole client area is the web
// view, which is told of the window's moves, hidden while the window is
// minimised and closed before the window goes. Window thread only.

#include <WebView2.h>
#include <windows.h>

#include <wrl/client.h>

#include "app/host/page/window_tasks.h"
#include "app/host/webview2/webview_event_sink.h"
#include "base/error.h"

namespace shelvora {

// What the window procedure works with; outlives the window.
struct WindowState {
  // The window message that asks the window's thread to run the posted tasks.
  static constexpr UINT kRunTasksMessage = WM_APP + 2;

  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;  // once the web view exists
  WebViewEventSink* sink = nullptr;                            // once the back end is wired
  WindowTasks* tasks = nullptr;                                // once the back end is wired
};

// Creates the window, shown and focused.
Result<HWND> create_main_window(HINSTANCE instance, WindowState& state);

// Makes the web view fill the window's client area.
void fit_web_view(HWND window, const WindowState& state);

// Closes the web view and lets it go; nothing when there is none.
void close_web_view(WindowState& state);

// Any thread: has the window's thread run the task, tasks in the order posted. A
// refused wake-up leaves them to the window's timer.
void post_to_window(HWND window, WindowState& state, WindowTasks::Task task);

}  // namespace shelvora
