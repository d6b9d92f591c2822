#include "app/host/window/bridge.h"

#include <memory>

#include "app/commands/wire.h"
#include "app/host/window/embedded_files.h"
#include "app/host/page/page_origin.h"

namespace shelvora {

namespace {

constexpr const char* kHandlerName = "shelvora";  // window.webkit.messageHandlers.shelvora

struct BridgeTarget {
  WebKitWebView* view;
  CommandQueue* queue;
};

// Answers one call of the page, now or later; holds the reply until then.
class PageAnswer {
 public:
  PageAnswer(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PageAnswer() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PageAnswer(const PageAnswer&) = delete;
  PageAnswer& operator=(const PageAnswer&) = delete;

  // The envelope, not return_error_message: that would reject with an Error
  // object, and the page must receive the failure text itself. The string is
  // made from the text's bytes and length: from a C string, a search answer's
  // two megabytes took about 7 ms to become a script string instead of 0.4.
  void send(const Result<Json>& outcome) {
    auto* envelope = new std::string(answer_text(outcome));
    GBytes* bytes = g_bytes_new_with_free_func(envelope->data(), envelope->size(),
                                               [](gpointer text) { delete static_cast<std::string*>(text); }, envelope);
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* target = static_cast<const BridgeTarget*>(data);
  auto answer = std::make_shared<PageAnswer>(reply, jsc_value_get_context(message));
  // WebKit does not say which frame or origin sent a message. The navigation
  // rules keep every frame on our origin, so the view's address stands for all.
  if (!is_page_uri(webkit_web_view_get_uri(target->view))) {
    answer->send(fail("Commands can be called only from Shelvora's own page"));
    return TRUE;
  }
  Result<Call> call = fail("The window could not read the command call");
  if (jsc_value_is_string(message)) {
    g_autofree char* text = jsc_value_to_string(message);
    call = read_request(text).call;
  }
  if (!call) {
    answer->send(std::unexpected(call.error()));
    return TRUE;
  }
  target->queue->submit(CommandCall{std::move(call->command), std::move(call->args),
                                    [answer](Result<Json> outcome) { answer->send(outcome); }});
  return TRUE;
}

}  // namespace

void install_bridge(WebKitWebView* view, CommandQueue& queue) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string script_text = bridge_script();
  WebKitUserScript* script = webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  // Lives as long as the view's content manager: the whole run.
  auto* target = new BridgeTarget{view, &queue};
  g_signal_connect_data(
      content, "script-message-with-reply-received::shelvora", G_CALLBACK(on_call), target,
      [](gpointer p, GClosure*) { delete static_cast<BridgeTarget*>(p); }, GConnectFlags{});
}

}  // namespace shelvora
