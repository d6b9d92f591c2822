#pragma once
// Keeps the web view a window of Shelvora and not a browser: no developer tools,
// no browser accelerator keys (editing keys stay), no zoom (keys, wheel or pinch),
// no status bar, the context menu only in text boxes and only its editing items,
// navigation confined to the page's origin, no new windows, no downloads.

#include <WebView2.h>

namespace shelvora {

HRESULT confine_to_page(ICoreWebView2* webview);

}  // namespace shelvora
