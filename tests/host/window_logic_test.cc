// The window's parts that need no display, shared by the WebKit and the WebView2
// windows: which addresses are the page's, which embedded file answers a path,
// MIME types, the one-at-a-time command queue, the texts exchanged with the page
// and the queue that carries events to the main thread; and the WebKit window's
// GPU check that picks how it draws.

#include <glib.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/host/page/command_queue.h"
#include "app/host/window/gpu_presence.h"
#include "app/host/page/page_lookup.h"
#include "app/host/page/page_message_queue.h"
#include "app/host/page/page_messages.h"
#include "app/host/page/page_origin.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

// A path is tried as it is, then with ".html" added, then with "/index.html" added, and the first
// embedded name wins. "/docs" shows the order: neither "/docs" nor "/docs.html" is embedded, so
// "/docs/index.html" answers. "/assets" fails all three, although files lie below it, and gets the
// page.
TEST(PageLookup, TriesThePathThenHtmlThenIndexThenThePage) {
  const std::set<std::string> embedded = {"/index.html", "/assets/index-CQGtoySQ.js", "/about.html", "/docs/index.html",
                                          "/icon.svg"};
  // The lookup learns what is embedded only through this predicate, so a plain set of names stands
  // for the real files.
  auto is_embedded = [&](const std::string& p) { return embedded.contains(p); };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "/index.html"},
      {"/assets/index-CQGtoySQ.js", "/assets/index-CQGtoySQ.js"},
      {"/icon.svg", "/icon.svg"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/search", "/index.html"},
      {"/", "/index.html"},
      {"/assets", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/ICON.SVG", "/index.html"},  // looked up unchanged: names are case-sensitive
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(resolve_page_path(path, is_embedded), expected) << path;
}

// The slash after the host has to be part of the comparison: the addresses with ".evil.test",
// "@evil.test" and ":8443" all begin with the origin's text, yet name another host or port.
TEST(PageOrigin, OnlyAddressesOnTheOriginAreThePages) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://app.shelvora.example/", true},
      {"https://app.shelvora.example/assets/index.js?v=1#top", true},
      {"https://app.shelvora.example", false},  // no path: not how the engine names a page
      {"https://app.shelvora.example.evil.test/", false},
      {"https://app.shelvora.example@evil.test/", false},
      {"https://app.shelvora.example:8443/", false},
      {"http://app.shelvora.example/", false},
      {"https://shelvora.example/", false},
      {"shelvora://app/index.html", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(is_on_origin(uri, kWebView2PageOrigin), expected) << uri;
  // With the page's own scheme the host must match too, so "other" is refused. The address comes
  // as a C string, and null counts as no page.
  EXPECT_TRUE(is_page_uri("shelvora://app/index.html"));
  EXPECT_FALSE(is_page_uri("shelvora://other/index.html"));
  EXPECT_FALSE(is_page_uri(nullptr));
}

// The path ends at the first "?" or "#", whichever comes first: in "/search#results?q=1" the
// question mark already belongs to the fragment. Escapes stay encoded here, since decoding is a
// separate step. An address elsewhere gives an empty text, which differs from the root's "/".
TEST(PageLookup, TakesThePathOfAnAddressWithoutQueryOrFragment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://app.shelvora.example/", "/"},
      {"https://app.shelvora.example/index.html", "/index.html"},
      {"https://app.shelvora.example/assets/a%20b.js?x=%2F#frag", "/assets/a%20b.js"},
      {"https://app.shelvora.example/search#results?q=1", "/search"},
      {"https://app.shelvora.example/?only=query", "/"},
      {"https://elsewhere.test/index.html", ""},
  };
  for (const auto& [uri, expected] : cases)
    EXPECT_EQ(request_path_on_origin(uri, kWebView2PageOrigin), expected) << uri;
}

// One bad escape leaves the whole path undecoded: "/100%" lacks both digits, "/a%2" lacks one, and
// "zz" is not hexadecimal. An escaped NUL is treated alike. Dots are decoded but not folded, so
// "/../../etc" comes out as a plain name to look up. A plus sign stays, because it means a space
// only in form data.
TEST(PageLookup, DecodesEscapesAndKeepsBrokenOrNulPathsAsTheyCame) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "/"},
      {"/a%20b.js", "/a b.js"},
      {"/%C3%A9t%c3%a9.html", "/\xC3\xA9t\xC3\xA9.html"},
      {"/%2e%2e/%2E%2E/etc", "/../../etc"},
      {"/100%", "/100%"},
      {"/a%2", "/a%2"},
      {"/a%zz", "/a%zz"},
      {"/a%00b", "/a%00b"},
      {"/plus+stays", "/plus+stays"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(decode_request_path(raw), expected) << raw;
  // Null reads as the root, just as the empty path does.
  EXPECT_EQ(decode_request_path(static_cast<const char*>(nullptr)), "/");
}

// The decoding once came from GLib; the window's own must answer as GLib's did.
TEST(PageLookup, DecodesAsGLibsUnescapeDid) {
  // The fixed seed repeats the same inputs on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(26);
  // Percent signs are 4 of the 35 characters and hexadecimal digits 22, so about two in five
  // percent signs with two characters behind them start a valid escape. The rest are broken ones,
  // and both kinds turn up often.
  const std::string alphabet = "%%%%0123456789abcdefABCDEFgz/.-_ \xC3\xA9";
  for (int round = 0; round < 20000; ++round) {
    std::string raw;
    // The length starts at 1 because the empty path is the one place where the two differ on
    // purpose: it becomes "/" here, while GLib returns it empty.
    const int length = std::uniform_int_distribution<int>(1, 12)(random);
    for (int i = 0; i < length; ++i)
      raw += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    // GLib returns null for a broken escape or an escaped NUL, which the window answers with the
    // path as it came. The result is a new allocation, so it is copied before it is freed.
    char* glib = g_uri_unescape_string(raw.c_str(), nullptr);
    const std::string expected = glib != nullptr ? glib : raw;
    g_free(glib);
    ASSERT_EQ(decode_request_path(raw), expected) << raw;
  }
}

// The last extension decides, in any case: "index.js.map" is JSON, not a script, and "LOGO.PNG" is
// an image. Scripts need a JavaScript type, since browsers refuse to run a module served as
// anything else.
TEST(PageLookup, ServesScriptsAsJavaScriptAndUnknownFilesAsBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-CQGtoySQ.js", "text/javascript; charset=utf-8"},
      {"/assets/chunk.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index-D_eKisNU.css", "text/css; charset=utf-8"},
      {"/icon.svg", "image/svg+xml"},
      {"/LOGO.PNG", "image/png"},
      {"/data.json", "application/json"},
      {"/assets/index.js.map", "application/json"},
      {"/font.woff2", "font/woff2"},
      {"/archive.bin", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(mime_type_for(path), expected) << path;
}

// A runner that answers at once, except for "later", whose reply is kept.
struct ScriptedCommands {
  std::vector<std::string> started;
  std::vector<Reply> held;
  // The runner keeps a pointer to this object, so the object must outlive the queue. The tests
  // therefore declare it before the queue.
  CommandQueue::Runner runner() {
    return [this](const std::string& name, const Json&, Reply reply) {
      started.push_back(name);
      if (name == "later")
        held.push_back(std::move(reply));
      else
        reply(Json(name));
    };
  }
};

// Records each answer as name=value. A value is dumped as JSON, so a text keeps its quotes, while
// an error appears as its bare text. The vector is held by reference and must still exist when the
// answer comes.
CommandCall call(const std::string& name, std::vector<std::string>& answers) {
  return CommandCall{name, Json::object(), [&answers, name](Result<Json> r) {
                       answers.push_back(name + "=" + (r ? r->dump() : r.error().text));
                     }};
}

TEST(CommandQueue, RunsCallsAtOnceWhileNothingIsPending) {
  ScriptedCommands commands;
  CommandQueue queue(commands.runner());
  std::vector<std::string> answers;
  queue.submit(call("a", answers));
  queue.submit(call("b", answers));
  EXPECT_EQ(answers, (std::vector<std::string>{"a=\"a\"", "b=\"b\""}));
  // The count covers calls not yet started; a call that was answered at once never shows up in it.
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(CommandQueue, HoldsLaterCallsUntilThePendingOneAnswers) {
  ScriptedCommands commands;
  CommandQueue queue(commands.runner());
  std::vector<std::string> answers;
  queue.submit(call("later", answers));
  queue.submit(call("b", answers));
  queue.submit(call("c", answers));
  EXPECT_EQ(commands.started, std::vector<std::string>{"later"});
  EXPECT_TRUE(answers.empty());
  // Only "b" and "c" count as waiting, not the started "later".
  EXPECT_EQ(queue.waiting(), 2u);

  // Giving the held answer runs "b" and "c" before this line returns, so the checks below need no
  // waiting.
  commands.held.front()(Json("/picked"));
  EXPECT_EQ(commands.started, (std::vector<std::string>{"later", "b", "c"}));
  EXPECT_EQ(answers, (std::vector<std::string>{"later=\"/picked\"", "b=\"b\"", "c=\"c\""}));
}

TEST(CommandQueue, AFailureFreesTheQueueLikeAnAnswer) {
  ScriptedCommands commands;
  CommandQueue queue(commands.runner());
  std::vector<std::string> answers;
  queue.submit(call("later", answers));
  queue.submit(call("later", answers));
  queue.submit(call("d", answers));
  commands.held.at(0)(fail("first failed"));
  ASSERT_EQ(commands.held.size(), 2u);  // the second "later" has started, "d" waits behind it
  EXPECT_EQ(queue.waiting(), 1u);
  commands.held.at(1)(Json(nullptr));
  EXPECT_EQ(answers, (std::vector<std::string>{"later=first failed", "later=null", "d=\"d\""}));
}

// Regression guard: calls that answer at once are drained in a loop, so a long
// backlog released by one late answer does not grow the stack call by call.
TEST(CommandQueue, ReleasesALongBacklogWithoutRecursion) {
  ScriptedCommands commands;
  CommandQueue queue(commands.runner());
  std::vector<std::string> answers;
  queue.submit(call("later", answers));
  for (int i = 0; i < 200000; ++i) queue.submit(call("x", answers));
  commands.held.front()(Json(nullptr));
  // The 200000 backlog calls and the one that held them back.
  EXPECT_EQ(answers.size(), 200001u);
}

// A payload is already JSON and goes into the array as a string, so its quotes are escaped once
// more and the receiver has to parse it separately. A message without an event name has null in
// that place.
TEST(PageMessages, ABatchCarriesEachPayloadAsText) {
  const std::vector<PageMessage> batch = {
      {"scan-progress", R"("Scan complete")"},
      {"scan-status", R"({"running":false})"},
      {std::nullopt, R"({"type":"leave"})"},
  };
  const std::string array = R"([["scan-progress","\"Scan complete\""],)"
                            R"(["scan-status","{\"running\":false}"],[null,"{\"type\":\"leave\"}"]])";
  EXPECT_EQ(event_batch_json(batch), array);
  EXPECT_EQ(dispatch_script(batch), "window.__shelvoraDispatch(" + array + ");");
  EXPECT_EQ(event_batch_json({}), "[]");
}

// The position comes from the page's message and the paths from the caller. In the result
// backslashes are doubled, as JSON requires, while the UTF-8 letters pass through unescaped.
TEST(PageMessages, ADropReportBecomesTheDropNotificationWithThePaths) {
  const std::vector<std::string> paths = {"C:\\Users\\ana\\Fotos 2024", "D:\\\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(drop_notification_json(R"({"drop":{"x":120,"y":-4}})", paths),
            R"({"type":"drop","paths":["C:\\Users\\ana\\Fotos 2024","D:\\)" "\xC3\xA9t\xC3\xA9" R"("],)"
            R"("position":{"x":120,"y":-4}})");
  EXPECT_EQ(drop_notification_json(R"({"drop":{"x":1,"y":2}})", {}),
            R"({"type":"drop","paths":[],"position":{"x":1,"y":2}})");
  // Each of these gives no notification: a missing or fractional coordinate, a drop that is no
  // object, an ordinary command, and text that is not JSON. The last has two whole coordinates and
  // is still refused, with 300 characters of padding added.
  for (const std::string& message : std::vector<std::string>{R"({"drop":{"x":1}})", R"({"drop":{"x":1.5,"y":2}})", R"({"drop":[1,2]})",
                                    R"({"id":1,"cmd":"get_folders"})", R"([1,2])", "not json",
                                    R"({"drop":{"x":1,"y":2,"pad":")" + std::string(300, 'x') + R"("}})"})
    EXPECT_EQ(drop_notification_json(message, paths), std::nullopt) << message;
}

// Producers on several threads, the main thread taking batches meanwhile: every
// message arrives once, each thread's in its order.
TEST(PageMessageQueue, KeepsEachThreadsOrderAndDropsNothing) {
  PageMessageQueue queue;
  constexpr int kThreads = 3;
  constexpr int kEach = 20000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop changes it while the threads run.
    producers.emplace_back([&queue, t] {
      // The result of push is ignored, since the main thread here polls instead of waiting to be
      // asked.
      for (int i = 0; i < kEach; ++i) (void)queue.push(PageMessage{"e" + std::to_string(t), std::to_string(i)});
    });
  }
  std::vector<int> next(kThreads, 0);
  int received = 0;
  int out_of_order = 0;
  const auto take = [&] {
    for (const PageMessage& message : queue.take()) {
      // The thread number is the last character of the event name, which works for at most ten
      // threads.
      const int thread = message.event->back() - '0';
      if (std::stoi(message.payload_json) != next[thread]) ++out_of_order;
      // Counting goes on from the number received, so one gap is one error: if 5 is expected and 7
      // comes, the next expected is 8.
      next[thread] = std::stoi(message.payload_json) + 1;
      ++received;
    }
  };
  while (received < kThreads * kEach) take();
  for (std::thread& producer : producers) producer.join();
  // The loop ended once 60000 messages had come. This last take would find duplicates, which would
  // push the count above that.
  take();
  EXPECT_EQ(received, kThreads * kEach);
  EXPECT_EQ(out_of_order, 0);
}

// Only the first push after a take returns true, so the main thread is asked once however many
// messages follow. Taking empties the queue and arms the request again, which is why "c" returns
// true.
TEST(PageMessageQueue, AsksForOneTakePerBatch) {
  PageMessageQueue queue;
  EXPECT_TRUE(queue.push(PageMessage{"a", "1"}));
  EXPECT_FALSE(queue.push(PageMessage{"b", "2"}));
  EXPECT_FALSE(queue.push(PageMessage{std::nullopt, "{}"}));
  EXPECT_EQ(queue.take().size(), 3u);
  EXPECT_TRUE(queue.take().empty());
  EXPECT_TRUE(queue.push(PageMessage{"c", "3"}));
}

}  // namespace

TEST(GpuPresence, OnlyARenderNodeCountsAsAGpu) {
  Sandbox sandbox;
  // A folder that does not exist means no GPU, not an error.
  const std::filesystem::path missing = sandbox.dir() / "no-such-folder";
  EXPECT_FALSE(has_render_node(missing));

  const std::filesystem::path dri = sandbox.dir() / "dri";
  std::filesystem::create_directories(dri / "by-path");
  sandbox.write_file("dri/card0", "");  // a display controller alone draws nothing in GL
  EXPECT_FALSE(has_render_node(dri));

  // An empty ordinary file is enough, so the entry's name decides here, not what kind of device it
  // is.
  sandbox.write_file("dri/renderD128", "");
  EXPECT_TRUE(has_render_node(dri));
}

}  // namespace shelvora
