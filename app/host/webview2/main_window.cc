#include "app/host/webview2/main_window.h"

#include "app/host/webview2/webview2_loader.h"

namespace shelvora {

namespace {

constexpr const wchar_t* kClassName = L"ShelvoraWindow";
// The smallest inner size at which the search header and the sidebar keep every
// control on screen, as on Linux.
constexpr int kMinimumWidth = 690;
constexpr int kMinimumHeight = 530;
constexpr UINT_PTR kFlushTimer = 1;
constexpr UINT kFlushTimerMs = 250;

// The outer size of a window whose client area is width x height logical pixels.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), 96), MulDiv(height, static_cast<int>(dpi), 96)};
  AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_SIZE:
      if (state != nullptr && state->controller) {
        // A minimised window's web view is hidden: it stops drawing and its page
        // may throttle its timers.
        const bool minimised = wparam == SIZE_MINIMIZED;
        state->controller->put_IsVisible(minimised ? FALSE : TRUE);
        if (!minimised) fit_web_view(window, *state);
      }
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      // The web view places its own pop-ups (a text box's menu, a date picker).
      if (state != nullptr && state->controller) state->controller->NotifyParentWindowPositionChanged();
      break;
    case WM_CLOSE:
      if (state != nullptr) close_web_view(*state);
      break;  // DefWindowProc destroys the window
    case WM_GETMINMAXINFO: {
      const SIZE minimum = outer_size(kMinimumWidth, kMinimumHeight, GetDpiForWindow(window));
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {  // moved to a screen of another scale: take the size Windows suggests
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (state != nullptr && state->controller)
        state->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_TIMER:
      if (wparam != kFlushTimer) break;
      if (state != nullptr && state->tasks != nullptr) state->tasks->run_all();
      [[fallthrough]];
    case WebViewEventSink::kFlushMessage:
      if (state != nullptr && state->sink != nullptr) state->sink->flush();
      return 0;
    case WindowState::kRunTasksMessage:
      if (state != nullptr && state->tasks != nullptr) state->tasks->run_all();
      return 0;
    case WM_DESTROY:
      if (state != nullptr) close_web_view(*state);  // the window may go without a WM_CLOSE
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void fit_web_view(HWND window, const WindowState& state) {
  if (!state.controller) return;
  RECT bounds;
  GetClientRect(window, &bounds);
  state.controller->put_Bounds(bounds);
}

void close_web_view(WindowState& state) {
  if (!state.controller) return;
  state.controller->Close();
  state.controller = nullptr;
}

void post_to_window(HWND window, WindowState& state, WindowTasks::Task task) {
  if (state.tasks->push(std::move(task))) PostMessageW(window, WindowState::kRunTasksMessage, 0, 0);
}

Result<HWND> create_main_window(HINSTANCE instance, WindowState& state) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(
      instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // The page's own background, so that no white shows before it draws.
  window_class.hbrBackground = CreateSolidBrush(RGB(0x11, 0x11, 0x11));
  window_class.lpszClassName = kClassName;
  // Registered once for the process (the tests make several windows).
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail("could not register the window class: " + hresult_text(HRESULT_FROM_WIN32(GetLastError())));

  const SIZE size = outer_size(800, 600, GetDpiForSystem());
  HWND window = CreateWindowExW(0, kClassName, L"Shelvora", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, size.cx,
                                size.cy, nullptr, nullptr, instance, &state);
  if (window == nullptr)
    return fail("could not create the window: " + hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  SetTimer(window, kFlushTimer, kFlushTimerMs, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  SetForegroundWindow(window);
  return window;
}

}  // namespace shelvora
