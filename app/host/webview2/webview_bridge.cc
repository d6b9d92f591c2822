/*
 * Carries string messages from the page to the command queue and posts the answers back.
 * install_bridge subscribes on_message first, then registers the page script. on_message treats
 * each message either as a drop, which goes to the sink, or as a command call, whose id stays with
 * the answer callback until the outcome arrives. Both routes check the sender's origin before
 * acting.
 */
#include "app/host/webview2/webview_bridge.h"

#include <wrl/client.h>

#include <string>
#include <vector>

#include "app/commands/wire.h"
#include "app/host/webview2/com_handler.h"
#include "app/host/webview2/embedded_page.h"
#include "app/host/page/page_messages.h"
#include "app/host/page/page_origin.h"
#include "base/wide_text_windows.h"

using Microsoft::WRL::ComPtr;

namespace shelvora {

namespace {

// Takes over a string that WebView2 allocated: copies it to UTF-8 and frees it, so the caller must
// not touch the pointer again. Null gives an empty string.
std::string take_text(LPWSTR text) {
  std::string utf8 = text != nullptr ? utf8_from_wide(text) : std::string();
  CoTaskMemFree(text);
  return utf8;
}

// The full paths of the File objects the page sent along with its message.
std::vector<std::string> sent_file_paths(ICoreWebView2WebMessageReceivedEventArgs* args) {
  std::vector<std::string> paths;
  // The attached objects are reachable only through the Args2 interface; where it is not available
  // the list is simply empty.
  auto args2 = query_interface<ICoreWebView2WebMessageReceivedEventArgs2>(
      args, IID_ICoreWebView2WebMessageReceivedEventArgs2);
  ComPtr<ICoreWebView2ObjectCollectionView> objects;
  if (!args2 || FAILED(args2->get_AdditionalObjects(&objects)) || !objects) return paths;
  UINT32 count = 0;
  objects->get_Count(&count);
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<IUnknown> object;
    if (FAILED(objects->GetValueAtIndex(i, &object))) continue;
    // An object that is not a file, or whose path cannot be read, is skipped, so the result may be
    // shorter than count.
    auto file = query_interface<ICoreWebView2File>(object.Get(), IID_ICoreWebView2File);
    LPWSTR path = nullptr;
    if (file && SUCCEEDED(file->get_Path(&path))) paths.push_back(take_text(path));
  }
  return paths;
}

HRESULT on_message(ICoreWebView2* webview, ICoreWebView2WebMessageReceivedEventArgs* args, CommandQueue& queue,
                   WebViewEventSink& sink) {
  LPWSTR raw_source = nullptr;
  LPWSTR raw_text = nullptr;
  if (FAILED(args->get_Source(&raw_source))) return S_OK;
  const std::string source = take_text(raw_source);
  if (FAILED(args->TryGetWebMessageAsString(&raw_text))) return S_OK;  // the bridge sends strings only
  const std::string text = take_text(raw_text);

  // Matches the exact opening bytes: {"drop": is a drop, while the same key after a space would be
  // read as a command call.
  if (text.starts_with(R"({"drop":)")) {
    if (!is_on_origin(source, kWebView2PageOrigin)) return S_OK;
    if (auto notification = drop_notification_json(text, sent_file_paths(args)))
      sink.deliver_drag_drop(std::move(*notification));
    return S_OK;
  }
  // Read before the origin check so that a refusal can carry the call's id too.
  Request request = read_request(text);
  // The answer callback holds this reference, which keeps the view alive until the queue has
  // replied.
  ComPtr<ICoreWebView2> view(webview);
  auto answer = [view, id = request.id](const Result<Json>& outcome) {
    view->PostWebMessageAsString(wide_from_utf8(answer_text(outcome, &id)).c_str());
  };
  if (!is_on_origin(source, kWebView2PageOrigin)) {
    answer(fail("Commands can be called only from Shelvora's own page"));
    return S_OK;
  }
  if (!request.call) {
    answer(std::unexpected(request.call.error()));
    return S_OK;
  }
  queue.submit(CommandCall{std::move(request.call->command), std::move(request.call->args),
                           [answer](Result<Json> outcome) { answer(outcome); }});
  return S_OK;
}

}  // namespace

HRESULT install_bridge(ICoreWebView2* webview, CommandQueue& queue, WebViewEventSink& sink,
                       std::function<void(HRESULT)> ready) {
  EventRegistrationToken token;
  HRESULT result = webview->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [&queue, &sink](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return on_message(sender, args, queue, sink);
          })
          .Get(),
      &token);
  // On this return ready never runs; the caller learns of the failure from the result alone.
  if (FAILED(result)) return result;
  const std::wstring script = wide_from_utf8(bridge_script_text());
  return webview->AddScriptToExecuteOnDocumentCreated(
      script.c_str(), make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                          [ready = std::move(ready)](HRESULT outcome, LPCWSTR) {
                            ready(outcome);
                            return S_OK;
                          })
                          .Get());
}

}  // namespace shelvora
