/*
 * Answers the web view's resource requests from the files embedded in the program. serve_page sets
 * the filter and registers the handler; for each request the handler calls answer, which checks
 * the origin, turns the address into a page path and replies with the file, a 403 or a 404. The
 * environment makes the response objects, so it has to live as long as the handler.
 */
#include "app/host/webview2/page_server.h"

#include <shlwapi.h>
#include <wrl/client.h>

#include <string>

#include "app/host/webview2/com_handler.h"
#include "app/host/webview2/embedded_page.h"
#include "app/host/page/page_lookup.h"
#include "app/host/page/page_origin.h"
#include "base/wide_text_windows.h"

using Microsoft::WRL::ComPtr;

namespace shelvora {

namespace {

HRESULT answer(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR raw_uri = nullptr;
  if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&raw_uri))) return E_FAIL;
  const std::string uri = utf8_from_wide(raw_uri);
  CoTaskMemFree(raw_uri);

  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (!is_on_origin(uri, kWebView2PageOrigin)) {
    // Nothing leaves the machine: the page has no business outside its origin.
    environment->CreateWebResourceResponse(nullptr, 403, L"Forbidden", L"", &response);
    return args->put_Response(response.Get());
  }
  // The origin is cut off first, then the path is decoded, then resolved; the lambda tells
  // resolve_page_path whether a candidate file exists.
  const std::string path = resolve_page_path(decode_request_path(request_path_on_origin(uri, kWebView2PageOrigin)),
                                             [](const std::string& p) { return find_page_file(p) != nullptr; });
  const EmbeddedFile* file = find_page_file(path);
  if (file == nullptr) {  // the build refuses a page without index.html
    environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
    return args->put_Response(response.Get());
  }
  // The stream reads the program's own bytes; it copies them once.
  ComPtr<IStream> body;
  // Attach takes over the reference that SHCreateMemStream returns; a plain assignment would add a
  // second one and leak the stream.
  body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(file->bytes.data()),
                                static_cast<UINT>(file->bytes.size())));
  if (!body) return E_OUTOFMEMORY;
  // The type follows the resolved path, not the requested one. With no-store the browser cache
  // keeps no copy, so each load reads the program's own bytes.
  const std::wstring headers = L"Content-Type: " + wide_from_utf8(mime_type_for(path)) + L"\r\nCache-Control: no-store";
  HRESULT result = environment->CreateWebResourceResponse(body.Get(), 200, L"OK", headers.c_str(), &response);
  if (FAILED(result)) return result;
  return args->put_Response(response.Get());
}

}  // namespace

// WebView2 raises the request event only for addresses that match a filter, so the handler alone
// would see nothing. Call this before the first navigation.
HRESULT serve_page(ICoreWebView2* webview, ICoreWebView2Environment* environment) {
  // Every request of every kind: our origin is answered, the rest refused.
  HRESULT result = webview->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  ComPtr<ICoreWebView2Environment> kept(environment);
  EventRegistrationToken token;
  return webview->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [kept](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return answer(kept.Get(), args); })
          .Get(),
      &token);
}

}  // namespace shelvora
