// The WebView2 window's own code against a fake web view (WebView2 cannot run
// under wine): the settings it locks, what it does when a process behind the view
// fails, how the window drives the view (moves, minimising, closing), and the
// page's calls answered from the command thread on the window's thread, in order.

#include <windows.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "app/host/page/command_queue.h"
#include "app/host/page/command_thread.h"
#include "app/host/page/page_origin.h"
#include "app/host/webview2/main_window.h"
#include "app/host/webview2/page_confinement.h"
#include "app/host/webview2/process_failures.h"
#include "app/host/webview2/webview_bridge.h"
#include "app/host/webview2/webview_event_sink.h"
#include "app/shell/windows_desktop.h"
#include "tests/windows/fake_core_webview2_windows.h"

using Microsoft::WRL::ComPtr;

namespace shelvora {

namespace {

template <class Fake, class... Args>
ComPtr<Fake> make_fake(Args&&... args) {
  ComPtr<Fake> fake;
  fake.Attach(new Fake(std::forward<Args>(args)...));
  return fake;
}

// Runs the thread's window messages until done() holds, for at most ten seconds.
template <class Done>
bool pump_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// The main window with a fake controller in place of the web view's.
struct TestWindow {
  WindowState state;
  WindowTasks tasks;
  ComPtr<FakeCoreWebView2Controller> controller = make_fake<FakeCoreWebView2Controller>();
  HWND window = nullptr;

  TestWindow() {
    state.tasks = &tasks;
    Result<HWND> made = create_main_window(GetModuleHandleW(nullptr), state);
    if (!made) {
      ADD_FAILURE() << made.error().text;
      return;
    }
    window = *made;
    controller->window = window;
    state.controller = controller;
  }
  ~TestWindow() {
    if (IsWindow(window)) DestroyWindow(window);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);  // WM_QUIT too
  }
};

// A dialog box of this process other than the given window, or none.
HWND find_dialog_box() {
  struct Search {
    HWND found = nullptr;
  } search;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (process != GetCurrentProcessId() || std::wstring(name) != L"#32770" || !IsWindowVisible(window))
          return TRUE;
        reinterpret_cast<Search*>(data)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

TEST(WebView2Settings, ZoomIsLockedWhereverTheRuntimeHasTheSwitch) {
  for (const bool has_settings5 : {true, false}) {
    const auto webview = make_fake<FakeCoreWebView2>(has_settings5);
    EXPECT_EQ(confine_to_page(webview.Get()), S_OK);
    EXPECT_EQ(webview->settings->zoom_control_enabled, FALSE) << "settings5: " << has_settings5;
    // Pinch zoom is a switch of ICoreWebView2Settings5 only.
    EXPECT_EQ(webview->settings->pinch_zoom_enabled, has_settings5 ? FALSE : TRUE) << "settings5: " << has_settings5;
  }
}

TEST(WebView2ProcessFailures, EachFailureReachesTheWindowAsWhatItMeans) {
  const std::vector<std::pair<COREWEBVIEW2_PROCESS_FAILED_KIND, PageFailure>> cases = {
      {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, PageFailure::kEngineEnded},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, PageFailure::kPageEnded},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, PageFailure::kPageUnresponsive},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, PageFailure::kHelperEnded},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, PageFailure::kHelperEnded},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, PageFailure::kHelperEnded},
  };
  const auto webview = make_fake<FakeCoreWebView2>();
  std::vector<std::pair<ICoreWebView2*, PageFailure>> seen;
  ASSERT_EQ(watch_process_failures(
                webview.Get(), [&](ICoreWebView2* sender, PageFailure failure) { seen.emplace_back(sender, failure); }),
            S_OK);
  for (const auto& [kind, failure] : cases) {
    webview->fail_process(kind);
    ASSERT_FALSE(seen.empty()) << "kind " << kind;
    EXPECT_EQ(seen.back().first, webview.Get());
    EXPECT_EQ(seen.back().second, failure) << "kind " << kind;
  }
  EXPECT_EQ(seen.size(), cases.size());
}

TEST(WebView2Window, TellsTheViewOfMovesHidesItWhileMinimisedAndClosesItFirst) {
  TestWindow test;
  ASSERT_NE(test.window, nullptr);
  FakeCoreWebView2Controller& controller = *test.controller.Get();

  const int notified = controller.position_notifications;
  SetWindowPos(test.window, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(test.window, nullptr, 90, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GE(controller.position_notifications, notified + 2);

  ShowWindow(test.window, SW_MINIMIZE);
  ASSERT_FALSE(controller.visibility.empty());
  EXPECT_EQ(controller.visibility.back(), FALSE);
  const std::size_t fitted = controller.bounds.size();
  ShowWindow(test.window, SW_RESTORE);
  EXPECT_EQ(controller.visibility.back(), TRUE);
  ASSERT_GT(controller.bounds.size(), fitted);  // refitted to the restored window
  RECT client;
  GetClientRect(test.window, &client);
  EXPECT_TRUE(EqualRect(&controller.bounds.back(), &client));

  SendMessageW(test.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(controller.closes, 1);
  EXPECT_TRUE(controller.window_existed_at_close);
  EXPECT_FALSE(IsWindow(test.window));
  EXPECT_EQ(test.state.controller, nullptr);
}

// The folder dialog belongs to the window: in front of it, the window disabled
// while it shows, so it cannot fall behind while the page waits for it.
TEST(WebView2Window, TheFolderDialogIsOwnedByTheWindow) {
  TestWindow test;
  ASSERT_NE(test.window, nullptr);
  struct Seen {
    HWND owner = nullptr;
    bool window_enabled = true;
  };
  std::future<Seen> seen = std::async(std::launch::async, [window = test.window] {
    Seen result;
    for (int i = 0; i < 300; ++i) {  // the first dialog of a prefix takes a while
      if (HWND dialog = find_dialog_box()) {
        result.owner = GetWindow(dialog, GW_OWNER);
        result.window_enabled = IsWindowEnabled(window) != FALSE;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return result;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return result;
  });
  std::optional<std::optional<std::string>> picked;
  make_windows_desktop(test.window)->pick_folder([&](std::optional<std::string> folder) { picked = folder; });
  const Seen found = seen.get();
  EXPECT_EQ(found.owner, test.window) << "the dialog's owner";
  EXPECT_FALSE(found.window_enabled) << "the window while the dialog shows";
  ASSERT_TRUE(picked.has_value());
  EXPECT_FALSE(picked->has_value()) << "cancelled, yet " << picked->value_or("");
  EXPECT_TRUE(IsWindowEnabled(test.window));
}

// The page's calls, through the bridge and the command thread: a slow search holds
// the calls after it but never the window, and every answer is posted to the page
// from the window's thread in the order of the calls.
TEST(WebView2Window, AnswersThePageFromTheWindowThreadInCallOrder) {
  TestWindow test;
  ASSERT_NE(test.window, nullptr);
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  CommandThread command_thread(
      [&](const std::string& name, const Json& args, Reply reply) {
        if (args.contains("wait")) opened.wait();
        reply(Json(name));
      },
      [&](WindowTasks::Task task) { post_to_window(test.window, test.state, std::move(task)); });
  CommandQueue queue([&](const std::string& name, const Json& args, Reply reply) {
    command_thread.run(name, args, std::move(reply));
  });
  WebViewEventSink sink(test.window);
  const auto webview = make_fake<FakeCoreWebView2>();
  HRESULT ready = E_PENDING;
  ASSERT_EQ(install_bridge(webview.Get(), queue, sink, [&](HRESULT outcome) { ready = outcome; }), S_OK);
  ASSERT_EQ(ready, S_OK);

  const std::string page = std::string(kWebView2PageOrigin) + "index.html";
  webview->receive_message(page, R"({"id":1,"cmd":"search_files","args":{"wait":true}})");
  webview->receive_message(page, R"({"id":2,"cmd":"get_folders","args":{}})");
  webview->receive_message(page, R"({"id":3,"cmd":"scan_folder","args":{}})");
  // The window's thread is back before the search ends; nothing has answered.
  EXPECT_TRUE(webview->posted_messages.empty());
  gate.set_value();
  ASSERT_TRUE(pump_until([&] { return webview->posted_messages.size() == 3; }))
      << webview->posted_messages.size() << " answers";

  const std::vector<std::string> expected = {R"({"id":1,"ok":"search_files"})", R"({"id":2,"ok":"get_folders"})",
                                             R"({"id":3,"ok":"scan_folder"})"};
  EXPECT_EQ(webview->posted_messages, expected);
  for (const DWORD thread : webview->posting_threads) EXPECT_EQ(thread, GetCurrentThreadId());
}

}  // namespace shelvora
