/*
 * Translates WebView2's process failure reports into PageFailure values and passes them to a
 * callback. watch_process_failures registers the handler, which reads the kind, maps it through
 * page_failure_of and calls on_failure from inside WebView2's event; a callback that wants to
 * replace the view should put that off, as main.cc does by posting a task.
 */
#include "app/host/webview2/process_failures.h"

#include "app/host/webview2/com_handler.h"

namespace shelvora {

PageFailure page_failure_of(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return PageFailure::kEngineEnded;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return PageFailure::kPageEnded;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: return PageFailure::kPageUnresponsive;
    // The page has no frames of other sites; the rest serve the engine, which
    // starts them again.
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED: return PageFailure::kHelperEnded;
  }
  // Reached by a kind that the enumeration above does not list, such as one added by a newer
  // runtime; it counts as a helper's end.
  return PageFailure::kHelperEnded;
}

HRESULT watch_process_failures(ICoreWebView2* webview, std::function<void(ICoreWebView2*, PageFailure)> on_failure) {
  EventRegistrationToken token;
  return webview->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [on_failure = std::move(on_failure)](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind;
            // Without a kind there is nothing to classify, so the callback is not called.
            if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            on_failure(sender, page_failure_of(kind));
            return S_OK;
          })
          .Get(),
      &token);
}

}  // namespace shelvora
