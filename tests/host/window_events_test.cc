// Events on their way from worker threads into a real page: the window's sink
// and the injected bridge script, in a real web view on a private display
// (with_display.sh). Nothing may be lost, and each thread's events must arrive
// in the order that thread delivered them.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/host/window/bridge.h"
#include "app/host/page/command_queue.h"
#include "app/host/window/embedded_files.h"
#include "app/host/window/window_event_sink.h"

namespace shelvora {

namespace {

// The page counts the events of each thread and checks their sequence numbers,
// then reports through the bridge.
constexpr const char* kCountingPage = R"(<!doctype html><script>
  const expected = Number(new URLSearchParams(location.search).get('n'));
  const next = {}; let received = 0; let inOrder = true;
  window.shelvora.subscribeEvent('counted', ({ payload }) => {
    if (payload.seq !== (next[payload.thread] ?? 0)) inOrder = false;
    next[payload.thread] = payload.seq + 1;
    if (++received === expected) window.shelvora.callCommand('report', { received, inOrder });
  }).then(() => window.shelvora.callCommand('start', {}));
</script>)";

constexpr int kThreads = 2;
constexpr int kPerThread = 5000;

TEST(WindowEventSink, DeliversEveryEventFromEveryThreadInOrder) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (with_display.sh)";
  register_embedded_files();
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  auto sink = std::make_shared<WindowEventSink>();
  std::optional<Json> report;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);

  CommandQueue commands([&](const std::string& name, const Json& args, Reply reply) {
    if (name == "start") {
      for (int t = 0; t < kThreads; ++t) {
        std::thread([sink, t] {
          for (int i = 0; i < kPerThread; ++i)
            (void)sink->deliver("counted",
                                R"({"thread":)" + std::to_string(t) + R"(,"seq":)" + std::to_string(i) + "}");
        }).detach();
      }
    } else if (name == "report") {
      report = args;
      g_main_loop_quit(loop);
    }
    reply(Json(nullptr));
  });
  install_bridge(view, commands);
  sink->attach(view);
  // The bridge answers only pages on shelvora://app/.
  const std::string page = std::string(kCountingPage);
  webkit_web_view_load_html(view, page.c_str(),
                            ("shelvora://app/index.html?n=" + std::to_string(kThreads * kPerThread)).c_str());
  g_timeout_add_seconds(
      60,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);

  ASSERT_TRUE(report) << "the page did not report within 60 s";
  EXPECT_EQ(*report, Json::parse(R"({"received":10000,"inOrder":true})"));
}

}  // namespace

}  // namespace shelvora
