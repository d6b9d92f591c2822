// shelvora.exe: one Win32 window whose whole content is a WebView2 web view
// showing the embedded page, served from https://app.shelvora.example/ and wired
// to the command dispatcher and the events. The program reads no command line.
// Without the WebView2 runtime, or when the window or the web view cannot be
// made, it says why and ends with status 1, before anything touches the catalogue.

#include <WebView2.h>
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <wrl/client.h>

#include "app/commands/start_up.h"
#include "app/commands/wire.h"
#include "app/core/app_handle.h"
#include "app/host/page/command_queue.h"
#include "app/host/page/command_thread.h"
#include "app/host/page/page_origin.h"
#include "app/host/page/page_recovery.h"
#include "app/host/page/window_tasks.h"
#include "app/host/webview2/com_handler.h"
#include "app/host/webview2/main_window.h"
#include "app/host/webview2/page_confinement.h"
#include "app/host/webview2/page_server.h"
#include "app/host/webview2/process_failures.h"
#include "app/host/webview2/webview2_loader.h"
#include "app/host/webview2/webview_bridge.h"
#include "app/host/webview2/webview_event_sink.h"
#include "app/shell/windows_desktop.h"
#include "base/wide_text_windows.h"

using Microsoft::WRL::ComPtr;
using namespace shelvora;

namespace {

// On standard error (where a console or a test reads it) and in a message box.
void show_failure(HWND owner, const std::string& text) {
  const std::string line = "Shelvora could not start: " + text;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  MessageBoxW(owner, wide_from_utf8(line).c_str(), L"Shelvora", MB_OK | MB_ICONERROR);
}

int stop_start_up(const std::string& text) {
  show_failure(nullptr, text);
  return 1;
}

// The web view's own data (its profile and caches) lives in the user's local,
// not roaming, application data: caches must not travel with a roaming profile,
// the program's folder may not be writable, and the catalogue's folder keeps
// only the user's catalogue. The uninstaller removes this folder.
Result<std::wstring> web_view_data_folder() {
  PWSTR local = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  if (FAILED(result)) {
    CoTaskMemFree(local);
    return fail("could not find the local application data folder: " + hresult_text(result));
  }
  std::wstring folder = std::wstring(local) + L"\\Shelvora\\WebView2";
  CoTaskMemFree(local);
  return folder;
}

// Everything the running window needs; lives until the process ends.
struct Session {
  HWND window = nullptr;
  WindowState state;
  ComPtr<ICoreWebView2> webview;  // the current one
  std::optional<WebView2Loader> loader;
  std::wstring data_folder;
  std::shared_ptr<WebViewEventSink> sink;
  WindowTasks tasks;
  std::unique_ptr<CommandThread> command_thread;
  std::unique_ptr<CommandQueue> commands;
  PageRecoveryPolicy recovery;
  int exit_status = 0;

  void stop(const std::string& text) {
    show_failure(window, text);
    exit_status = 1;
    DestroyWindow(window);
  }
};

Session session;  // the window procedure and WebView2's handlers use it to the end

void start_web_view();

// A new web view in place of one whose engine ended, or that the user restarts.
// The back end goes on; events wait for the new page.
void recreate_web_view() {
  session.sink->attach(nullptr);
  session.webview = nullptr;
  close_web_view(session.state);
  start_web_view();
}

void recover(ICoreWebView2* webview, PageFailure failure) {
  if (webview != session.webview.Get()) return;  // reported by a view already replaced
  switch (session.recovery.on_failure(failure, std::chrono::steady_clock::now())) {
    case PageRecovery::kNothing: return;
    case PageRecovery::kReload:
      if (FAILED(webview->Reload())) recreate_web_view();
      return;
    case PageRecovery::kRecreate: return recreate_web_view();
    case PageRecovery::kAskToRestart: {
      const int choice = MessageBoxW(session.window, wide_from_utf8(restart_offer_text(failure)).c_str(), L"Shelvora",
                                     MB_RETRYCANCEL | MB_ICONERROR);
      if (choice == IDRETRY) return recreate_web_view();
      DestroyWindow(session.window);
      return;
    }
  }
}

HRESULT on_web_view(ICoreWebView2Environment* environment, ICoreWebView2Controller* controller) {
  session.state.controller = controller;
  fit_web_view(session.window, session.state);
  ComPtr<ICoreWebView2> webview;
  HRESULT result = controller->get_CoreWebView2(&webview);
  session.webview = webview;
  if (SUCCEEDED(result)) result = serve_page(webview.Get(), environment);
  if (SUCCEEDED(result)) result = confine_to_page(webview.Get());
  if (SUCCEEDED(result)) {
    // Handled from the window's loop, not inside WebView2's own call.
    result = watch_process_failures(webview.Get(), [](ICoreWebView2* sender, PageFailure failure) {
      ComPtr<ICoreWebView2> failed(sender);
      post_to_window(session.window, session.state, [failed, failure] { recover(failed.Get(), failure); });
    });
  }
  if (SUCCEEDED(result)) {
    result = install_bridge(webview.Get(), *session.commands, *session.sink, [webview](HRESULT outcome) {
      if (FAILED(outcome)) return session.stop("could not give the page its bridge: " + hresult_text(outcome));
      session.sink->attach(webview.Get());
      const std::wstring page = wide_from_utf8(std::string(kWebView2PageOrigin) + "index.html");
      webview->Navigate(page.c_str());
      if (session.state.controller) session.state.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    });
  }
  if (FAILED(result)) session.stop("could not set up the web view: " + hresult_text(result));
  return S_OK;
}

void start_web_view() {
  const HRESULT started = session.loader->create_environment(
      nullptr, session.data_folder.c_str(), nullptr,
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(result) || environment == nullptr) {
              session.stop("could not start the WebView2 runtime: " + hresult_text(result));
              return S_OK;
            }
            ComPtr<ICoreWebView2Environment> kept(environment);
            const HRESULT asked = environment->CreateCoreWebView2Controller(
                session.window, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    [kept](HRESULT made, ICoreWebView2Controller* controller) -> HRESULT {
                                      if (FAILED(made) || controller == nullptr) {
                                        session.stop("could not create the web view: " + hresult_text(made));
                                        return S_OK;
                                      }
                                      return on_web_view(kept.Get(), controller);
                                    })
                                    .Get());
            if (FAILED(asked)) session.stop("could not create the web view: " + hresult_text(asked));
            return S_OK;
          })
          .Get());
  if (FAILED(started)) session.stop("could not start the WebView2 runtime: " + hresult_text(started));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // WebView2 and the folder dialog want a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return stop_start_up("could not start COM: " + hresult_text(com));
  Result<WebView2Loader> loader = load_webview2_loader();
  if (!loader) return stop_start_up(loader.error().text);
  Result<std::string> runtime = find_webview2_runtime(*loader);
  if (!runtime) return stop_start_up(runtime.error().text);
  Result<std::wstring> data_folder = web_view_data_folder();
  if (!data_folder) return stop_start_up(data_folder.error().text);

  session.loader = *loader;
  session.data_folder = *data_folder;
  Result<HWND> window = create_main_window(instance, session.state);
  if (!window) return stop_start_up(window.error().text);
  session.window = *window;
  session.sink = std::make_shared<WebViewEventSink>(session.window);
  session.state.sink = session.sink.get();
  session.state.tasks = &session.tasks;
  const AppHandle app{std::make_shared<AppState>(), session.sink, make_windows_desktop(session.window)};
  // Catalogue commands on a thread of their own; the folder dialog on this one.
  session.command_thread = std::make_unique<CommandThread>(
      [app](const std::string& name, const Json& args, Reply reply) {
        dispatch_guarded(name, args, app, std::move(reply));
      },
      [](WindowTasks::Task task) { post_to_window(session.window, session.state, std::move(task)); });
  session.commands = std::make_unique<CommandQueue>([](const std::string& name, const Json& args, Reply reply) {
    session.command_thread->run(name, args, std::move(reply));
  });
  prepare_catalogue_at_start();  // while WebView2 starts and the page loads
  start_web_view();

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Closing the window ends the program. Jobs may still be running: leave without
  // running destructors that could pull state from under them.
  std::fflush(nullptr);
  std::_Exit(session.exit_status);
}
