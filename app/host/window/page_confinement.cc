#include "app/host/window/page_confinement.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/host/page/page_origin.h"

namespace shelvora {

namespace {

struct NavigationRules {
  bool allow_blank;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's default
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {     // window.open, target=_blank
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const auto* rules = static_cast<const NavigationRules*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Covers the main frame and every iframe alike.
  if (is_page_uri(uri) || (rules->allow_blank && g_strcmp0(uri, "about:blank") == 0))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// Content rules in WebKit's content-blocker format: block every load, then let
// the page's own origin and its data:/blob:/about: URLs through. The format has
// no alternation in its patterns, hence one rule per scheme.
constexpr const char* kLocalOnlyRules = R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^shelvora://app/"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^data:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^blob:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^about:"}, "action": {"type": "ignore-previous-rules"}}
])";

constexpr const char* kRulesId = "local-only";

struct RulesCompilation {
  WebKitUserContentManager* content;
  char* store_dir;  // g_free
  std::function<void()> ready;
};

void remove_store(const char* dir) {
  g_autofree char* file = g_build_filename(dir, (std::string("ContentRuleList-") + kRulesId).c_str(), nullptr);
  g_remove(file);
  g_rmdir(dir);
}

void on_rules_compiled(GObject* store, GAsyncResult* result, gpointer data) {
  auto* compilation = static_cast<RulesCompilation*>(data);
  g_autoptr(GError) error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (filter) {
    webkit_user_content_manager_add_filter(compilation->content, filter);
    webkit_user_content_filter_unref(filter);
  } else {
    // The navigation rules still hold; only outside subresources stay unblocked.
    std::fprintf(stderr, "Shelvora: could not block outside content: %s\n", error->message);
  }
  // The compiled rules are in memory now; the file was only WebKit's way there.
  remove_store(compilation->store_dir);
  g_object_unref(store);
  g_free(compilation->store_dir);
  compilation->ready();
  delete compilation;
}

// WebKit compiles content rules only through a store on disk; a private
// temporary folder serves and is removed again.
void block_outside_content(WebKitWebView* view, std::function<void()> ready) {
  char* dir = g_dir_make_tmp("shelvora-rules-XXXXXX", nullptr);
  if (!dir) {
    std::fprintf(stderr, "Shelvora: could not block outside content: no temporary folder\n");
    ready();
    return;
  }
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(dir);
  GBytes* rules = g_bytes_new_static(kLocalOnlyRules, std::strlen(kLocalOnlyRules));
  auto* compilation = new RulesCompilation{webkit_web_view_get_user_content_manager(view), dir, std::move(ready)};
  webkit_user_content_filter_store_save(store, kRulesId, rules, nullptr, on_rules_compiled, compilation);
  g_bytes_unref(rules);
}

}  // namespace

void confine_to_page(WebKitWebView* view, bool allow_blank, std::function<void()> ready) {
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), new NavigationRules{allow_blank},
      [](gpointer p, GClosure*) { delete static_cast<NavigationRules*>(p); }, GConnectFlags{});
  g_signal_connect(webkit_web_view_get_context(view), "download-started", G_CALLBACK(on_download_started), nullptr);
  block_outside_content(view, std::move(ready));
}

}  // namespace shelvora
