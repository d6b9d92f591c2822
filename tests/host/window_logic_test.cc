// The window's parts that need no display: which embedded file answers a path,
// MIME types, the one-at-a-time command queue, the texts exchanged with the page,
// and the GPU check that picks how the window draws.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/host/window/command_queue.h"
#include "app/host/window/gpu_presence.h"
#include "app/host/window/page_lookup.h"
#include "app/host/window/page_messages.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

TEST(PageLookup, TriesThePathThenHtmlThenIndexThenThePage) {
  const std::set<std::string> embedded = {"/index.html", "/assets/index-CQGtoySQ.js", "/about.html", "/docs/index.html",
                                          "/icon.svg"};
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
  EXPECT_EQ(queue.waiting(), 2u);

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
  EXPECT_EQ(answers.size(), 200001u);
}

TEST(PageMessages, DispatchScriptCarriesEachPayloadAsText) {
  const std::vector<PageMessage> batch = {
      {"scan-progress", R"("Scan complete")"},
      {"scan-status", R"({"running":false})"},
      {std::nullopt, R"({"type":"leave"})"},
  };
  EXPECT_EQ(dispatch_script(batch), R"(window.__shelvoraDispatch([["scan-progress","\"Scan complete\""],)"
                                    R"(["scan-status","{\"running\":false}"],[null,"{\"type\":\"leave\"}"]]);)");
  EXPECT_EQ(dispatch_script({}), "window.__shelvoraDispatch([]);");
}

}  // namespace

TEST(GpuPresence, OnlyARenderNodeCountsAsAGpu) {
  Sandbox sandbox;
  const std::filesystem::path missing = sandbox.dir() / "no-such-folder";
  EXPECT_FALSE(has_render_node(missing));

  const std::filesystem::path dri = sandbox.dir() / "dri";
  std::filesystem::create_directories(dri / "by-path");
  sandbox.write_file("dri/card0", "");  // a display controller alone draws nothing in GL
  EXPECT_FALSE(has_render_node(dri));

  sandbox.write_file("dri/renderD128", "");
  EXPECT_TRUE(has_render_node(dri));
}

}  // namespace shelvora
