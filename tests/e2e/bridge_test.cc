#include <set>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "database/connection.h"
#include "tests/e2e/bridge_process.h"
#include "tests/support/native_path.h"
#include "tests/support/sandbox.h"

namespace shelvora {

using nlohmann::json;

namespace {
const json kScanEnded = json::parse(R"({"event":"scan-status","payload":{"running":false}})");
}

TEST(Bridge, AnswersEachRequestLineAndGoesOnAfterBadOnes) {
  Sandbox sandbox;
  BridgeProcess bridge;
  bridge.send_line(R"({"id":1,"cmd":"get_folders","args":{}})");
  EXPECT_EQ(bridge.next(), json::parse(R"({"id":1,"ok":[]})"));
  bridge.send_line("not json at all");
  EXPECT_EQ(bridge.next(), json::parse(R"({"id":null,"err":"Invalid request: the line is not valid JSON"})"));
  bridge.send_line("{\"id\":9,\"cmd\":\"search_files\",\"args\":{\"query\":\"\xe9t\xe9\"}}");
  EXPECT_EQ(bridge.next(), json::parse(R"({"id":9,"err":"Invalid request: the line is not valid UTF-8"})"));
  bridge.send_line(R"({"id":"x","cmd":7})");
  EXPECT_EQ(bridge.next(),
            json::parse(R"({"id":"x","err":"Invalid request: expected a JSON object with a string \"cmd\""})"));
  bridge.send_line(R"({"id":2,"cmd":"Get_Folders"})");
  EXPECT_EQ(bridge.next(), json::parse(R"({"id":2,"err":"Command Get_Folders not found"})"));
  bridge.send_line(R"({"id":3,"cmd":"remove_folder","args":{"id":5.5}})");
  EXPECT_EQ(
      bridge.next(),
      json::parse(
          R"({"id":3,"err":"invalid args `id` for command `remove_folder`: invalid type: floating point `5.5`, expected i64"})"));
  bridge.send_line(R"({"id":4,"cmd":"stop_scan","args":{}})");
  EXPECT_EQ(bridge.next(), json::parse(R"({"event":"scan-status","payload":{"running":false}})"));
  EXPECT_EQ(bridge.next(), json::parse(R"({"event":"scan-progress","payload":"Scan is not running"})"));
  EXPECT_EQ(bridge.next(), json::parse(R"({"id":4,"ok":null})"));
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
}

// Nesting is counted before anything is built: a 50 MB line of brackets, or an id
// nested deeper than the bound, is answered with an error at once and the bridge
// goes on with the next line.
TEST(Bridge, RefusesDeeplyNestedLinesAndGoesOn) {
  Sandbox sandbox;
  BridgeProcess bridge;
  const std::string deep_id = std::string(100000, '[') + std::string(100000, ']');
  const std::string lines[] = {
      std::string(50'000'000, '['),
      R"({"id":)" + deep_id + R"(,"cmd":"get_folders"})",
      R"({"id":1,"cmd":"search_files","args":{"query":)" + deep_id + "}}",
  };
  for (const std::string& line : lines) {
    bridge.send_line(line);
    auto answer = bridge.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["err"], "Invalid request: nested deeper than 256 levels");
    // Echoed where it came before the nesting.
    EXPECT_EQ((*answer)["id"], line == lines[2] ? json(1) : json(nullptr));
  }
  bridge.send_line(R"({"id":2,"cmd":"get_folders"})");
  EXPECT_EQ(bridge.next(), json::parse(R"({"id":2,"ok":[]})"));
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
}

TEST(Bridge, StreamsAScansEventsAndWaitsForItAtEndOfInput) {
  Sandbox sandbox;
  for (int i = 0; i < 3; ++i)
    sandbox.write_file(path_from_utf8("tree/sub" + std::to_string(i) + "/ä" + std::to_string(i) + ".txt"), "x");
  const std::string root = utf8_from_path(sandbox.dir() / "tree");
  BridgeProcess bridge;
  bridge.send_line(json{{"id", 1}, {"cmd", "scan_folder"}, {"args", {{"path", root}}}}.dump());
  bridge.close_input();  // the scan still runs to its end before the program exits
  std::vector<json> seen;
  ASSERT_TRUE(bridge.read_until(kScanEnded, seen));
  const std::vector<json> expected{
      json::parse(R"({"event":"scan-status","payload":{"running":true}})"),
      json::parse(R"({"id":1,"ok":null})"),
      json{{"event", "scan-progress"}, {"payload", "Scanning " + root}},
      json::parse(R"({"event":"scan-progress","payload":"Found 3 files"})"),
      json::parse(R"({"event":"scan-progress","payload":"Indexed 1 / 3"})"),
      json::parse(R"({"event":"scan-progress","payload":"Indexed 3 / 3"})"),
      json::parse(R"({"event":"scan-progress","payload":"Scan complete"})"),
      kScanEnded,
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(bridge.wait_exit(), 0);

  BridgeProcess again;
  // The text is lower-cased in full before matching, so Ä finds ä.
  again.send_line(R"({"id":9,"cmd":"search_files","args":{"query":" Ä1 "}})");
  auto hits = again.next();
  ASSERT_TRUE(hits);
  ASSERT_EQ((*hits)["ok"].size(), 1u);
  EXPECT_EQ((*hits)["ok"][0]["path"], root + native_path("/sub1/ä1.txt"));
}

// A process that ends in the middle of a scan leaves a catalogue SQLite can recover:
// the interrupted transaction rolls back, and what was committed before stays.
TEST(Bridge, AKilledScanRollsBackAndTheCatalogueStaysSound) {
  Sandbox sandbox;
  for (int i = 0; i < 3000; ++i) sandbox.write_file("big/f" + std::to_string(i), "");
  {
    BridgeProcess bridge;
    bridge.send_line(
        json{{"id", 1}, {"cmd", "scan_folder"}, {"args", {{"path", (sandbox.dir() / "big").string()}}}}.dump());
    std::vector<json> seen;
    ASSERT_TRUE(bridge.read_until(json::parse(R"({"event":"scan-progress","payload":"Indexed 1 / 3000"})"), seen));
    bridge.kill_now();
  }
  BridgeProcess after;
  after.send_line(R"({"id":1,"cmd":"search_files","args":{"query":""}})");
  EXPECT_EQ(after.next(), json::parse(R"({"id":1,"ok":[]})"));
  after.send_line(R"({"id":2,"cmd":"get_folders"})");
  auto folders = after.next();
  ASSERT_TRUE(folders);
  EXPECT_EQ((*folders)["ok"].size(), 1u) << "the folder was recorded before the scan's transaction";
  after.close_input();
  EXPECT_EQ(after.wait_exit(), 0);

  auto db = open_database();
  ASSERT_TRUE(db);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db->get(), "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
}

// The search index one bridge keeps sees what a second bridge commits to the same
// catalogue: files a scan adds, and files its sweep flags gone.
TEST(Bridge, ASearchSeesWhatAnotherProcessCommitted) {
  Sandbox sandbox;
  const std::string root = (sandbox.dir() / "shared").string();
  sandbox.write_file("shared/old.txt", "x");
  BridgeProcess searcher;
  BridgeProcess writer;
  auto scan = [&](int id) {
    writer.send_line(json{{"id", id}, {"cmd", "scan_folder"}, {"args", {{"path", root}}}}.dump());
    std::vector<json> seen;
    ASSERT_TRUE(writer.read_until(kScanEnded, seen));
  };
  auto found = [&](int id) {
    searcher.send_line(json{{"id", id}, {"cmd", "search_files"}, {"args", {{"query", ".TXT"}}}}.dump());
    std::vector<std::string> names;
    if (auto answer = searcher.next()) {
      for (const json& hit : (*answer)["ok"]) names.push_back(hit["filename"]);
    }
    return names;
  };
  scan(1);
  EXPECT_EQ(found(2), (std::vector<std::string>{"old.txt"}));  // the searcher builds its index here
  sandbox.write_file("shared/new.txt", "y");
  std::filesystem::remove(root + "/old.txt");
  scan(3);
  EXPECT_EQ(found(4), (std::vector<std::string>{"new.txt"}));
  searcher.close_input();
  writer.close_input();
  EXPECT_EQ(searcher.wait_exit(), 0);
  EXPECT_EQ(writer.wait_exit(), 0);
}

// The three rules of a search as a user meets them: every cased letter matched
// without regard to case, every character taken literally, and only files under the
// listed folders found, in folders whose names hold '%' too.
TEST(Bridge, SearchesAsAPersonReadsThem) {
  Sandbox sandbox;
  const char* const made[] = {"Über.pdf",  "Ångström.txt",  "ÉCOLE.doc",      "ΟΔΟΣ.txt", "İstanbul.txt",
                              "МОСКВА.md", "100% done.txt", "future2100.txt", "a_b.txt",  "axb.txt"};
  for (const char* name : made) sandbox.write_file(path_from_utf8(std::string("main/") + name), "x");
  sandbox.write_file("100%/own.txt", "x");
  sandbox.write_file("1000/other.txt", "x");
  BridgeProcess bridge;
  int id = 0;
  for (const char* folder : {"main", "100%", "1000"}) {
    bridge.send_line(
        json{{"id", ++id}, {"cmd", "scan_folder"}, {"args", {{"path", utf8_from_path(sandbox.dir() / folder)}}}}
            .dump());
    std::vector<json> seen;
    ASSERT_TRUE(bridge.read_until(kScanEnded, seen)) << folder;
  }
  auto call = [&](const std::string& cmd, const json& args) {
    bridge.send_line(json{{"id", ++id}, {"cmd", cmd}, {"args", args}}.dump());
    for (std::optional<json> line = bridge.next(); line; line = bridge.next()) {
      if (line->contains("id") && (*line)["id"] == id) return *line;
    }
    return json();
  };
  auto found = [&](const std::string& query) {
    const json answer = call("search_files", json::object({{"query", query}}));
    std::set<std::string> names;
    for (const json& hit : answer["ok"]) names.insert(hit["filename"]);
    return names;
  };
  auto remove_folder = [&](const std::string& name) {
    const json listed = call("get_folders", json::object());
    for (const json& folder : listed["ok"]) {
      if (folder["path"] == utf8_from_path(sandbox.dir() / name)) {
        EXPECT_EQ(call("remove_folder", json::object({{"id", folder["id"]}}))["ok"], nullptr);
      }
    }
  };
  using Names = std::set<std::string>;
  const std::pair<std::string, Names> cases[] = {
      {"Über", {"Über.pdf"}},         {"über", {"Über.pdf"}},
      {"ÅNGSTRÖM", {"Ångström.txt"}}, {"école", {"ÉCOLE.doc"}},
      {"ΟΔΟΣ", {"ΟΔΟΣ.txt"}},  // typed alone its sigma ends a word, stored before ".txt" it does not
      {"οδος", {"ΟΔΟΣ.txt"}},         {"İstanbul", {"İstanbul.txt"}},
      {"москва", {"МОСКВА.md"}},      {"100%", {"100% done.txt", "own.txt"}},  // own.txt: its folder is named 100%
      {"% d", {"100% done.txt"}},     {"a_b", {"a_b.txt"}},
      {"other", {"other.txt"}},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(found(query), expected) << query;
  // A folder named 100% holds its own files alone, not those of 1000.
  remove_folder("1000");
  EXPECT_EQ(found("other"), Names{});
  EXPECT_EQ(found("own"), Names{"own.txt"});
  // With no folder listed, nothing is found.
  remove_folder("main");
  remove_folder("100%");
  EXPECT_EQ(call("get_folders", json::object())["ok"], json::array());
  for (const std::string query : {"", "über", "100%", "txt"}) EXPECT_EQ(found(query), Names{}) << query;
  EXPECT_EQ(call("search_archives", json::object({{"query", ""}}))["ok"], json::array());
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
}

}  // namespace shelvora
