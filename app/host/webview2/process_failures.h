#pragma once
// Watches the processes behind the web view: each failure WebView2 reports comes
// to on_failure, with the view that reports it, as the hosts' PageFailure, on the
// window's thread. The handler holds no reference to the view.

#include <WebView2.h>

#include <functional>

#include "app/host/page/page_recovery.h"

namespace shelvora {

PageFailure page_failure_of(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

HRESULT watch_process_failures(ICoreWebView2* webview, std::function<void(ICoreWebView2*, PageFailure)> on_failure);

}  // namespace shelvora
