#pragma once
// Serves the embedded page on the private origin https://app.shelvora.example/
// from memory, through WebView2's resource requests; every other http(s) request
// of the page is refused.

#include <WebView2.h>

namespace shelvora {

HRESULT serve_page(ICoreWebView2* webview, ICoreWebView2Environment* environment);

}  // namespace shelvora
