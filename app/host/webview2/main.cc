// shelvora.exe: one Win32 window whose whole content is a WebView2 web view
// showing the embedded page, served from https://app.shelvora.example/ and wired
// to the command dispatcher and the events. The program reads no command line.
// Without the WebView2 runtime, or when the window or the web view cannot be
// made, it says why and ends with status 1, before anything touches the catalogue.

#include <windows.h>

#include <WebView2.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/commands/start_up.h"
#include "app/commands/wire.h"
#include "app/core/app_handle.h"
#include "app/host/webview2/com_handler.h"
#include "app/host/webview2/main_window.h"
#include "app/host/webview2/page_confinement.h"
#include "app/host/webview2/page_server.h"
#include "app/host/webview2/webview2_loader.h"
#include "app/host/webview2/webview_bridge.h"
#include "app/host/webview2/webview_event_sink.h"
#include "app/host/page/command_queue.h"
#include "app/host/page/page_origin.h"
#include "app/shell/headless_desktop.h"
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
  std::shared_ptr<WebViewEventSink> sink;
  std::unique_ptr<CommandQueue> commands;
  int exit_status = 0;

  void stop(const std::string& text) {
    show_failure(window, text);
    exit_status = 1;
    DestroyWindow(window);
  }
};

HRESULT on_web_view(Session& session, ICoreWebView2Environment* environment, ICoreWebView2Controller* controller) {
  session.state.controller = controller;
  fit_web_view(session.window, session.state);
  ComPtr<ICoreWebView2> webview;
  HRESULT result = controller->get_CoreWebView2(&webview);
  if (SUCCEEDED(result)) result = serve_page(webview.Get(), environment);
  if (SUCCEEDED(result)) result = confine_to_page(webview.Get());
  if (SUCCEEDED(result)) {
    result = install_bridge(webview.Get(), *session.commands, *session.sink, [&session, webview](HRESULT outcome) {
      if (FAILED(outcome)) return session.stop("could not give the page its bridge: " + hresult_text(outcome));
      session.sink->attach(webview.Get());
      const std::wstring page = wide_from_utf8(std::string(kWebView2PageOrigin) + "index.html");
      webview->Navigate(page.c_str());
      session.state.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    });
  }
  if (FAILED(result)) session.stop("could not set up the web view: " + hresult_text(result));
  return S_OK;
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

  static Session session;  // the window procedure and WebView2's handlers use it to the end
  Result<HWND> window = create_main_window(instance, session.state);
  if (!window) return stop_start_up(window.error().text);
  session.window = *window;
  session.sink = std::make_shared<WebViewEventSink>(session.window);
  session.state.sink = session.sink.get();
  const AppHandle app{std::make_shared<AppState>(), session.sink, make_headless_desktop()};
  session.commands = std::make_unique<CommandQueue>([app](const std::string& name, const Json& args, Reply reply) {
    dispatch_guarded(name, args, app, std::move(reply));
  });
  prepare_catalogue_at_start();  // while WebView2 starts and the page loads

  const HRESULT started = loader->create_environment(
      nullptr, data_folder->c_str(), nullptr,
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
                                      return on_web_view(session, kept.Get(), controller);
                                    })
                                    .Get());
            if (FAILED(asked)) session.stop("could not create the web view: " + hresult_text(asked));
            return S_OK;
          })
          .Get());
  if (FAILED(started)) session.stop("could not start the WebView2 runtime: " + hresult_text(started));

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
