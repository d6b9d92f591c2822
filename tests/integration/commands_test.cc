/*
 * Calls commands by name with JSON arguments and compares the exact text of the answer, in which a
 * failure starts with "err: ". Besides the answers, the tests check the events the sink recorded,
 * in order, and the running and stop flags in the shared state. Each test creates the sandbox
 * before the app, so the app is gone before the sandbox is taken down.
 */
#include <gtest/gtest.h>

#include "database/files.h"
#include "database/folders.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

TEST(Commands, CatalogueCommandsAnswerWithCompactRecordsInKeyOrder) {
  Sandbox sandbox;
  TestApp app;
  EXPECT_EQ(app.call("get_folders"), "[]");
  {
    // The inner scope closes this connection before the commands below use the catalogue.
    auto db = open_or_die();
    ASSERT_TRUE(add_folder(db, native_path("/data/p")));
    ASSERT_TRUE(upsert_file(db, entry(native_path("/data/p/README"), 7, 42)));
  }
  // Arguments a command does not know are ignored.
  EXPECT_EQ(app.call("get_folders", R"({"anything":[1,2]})"),
            R"([{"id":1,"path":)" + Json(native_path("/data/p")).dump() + "}]");
  // The search ignores case, so "read" finds README. A name without a dot has no extension, which
  // is sent as null, as is a thumbnail that does not exist; the keys stay in the record.
  EXPECT_EQ(app.call("search_files", R"({"query":"read","limit":1})"),
            R"([{"path":)" + Json(native_path("/data/p/README")).dump() +
                R"(,"filename":"README","extension":null,"size_bytes":42,"modified_at":7,"thumbnail_path":null}])");
  EXPECT_EQ(app.call("search_archives", R"({"query":"x"})"), "[]");
  // Removing an id that does not exist is no error.
  EXPECT_EQ(app.call("remove_folder", R"({"id":-1})"), "null");
  EXPECT_EQ(app.call("remove_folder", R"({"id":1})"), "null");
  EXPECT_EQ(app.call("get_folders"), "[]");
  EXPECT_EQ(app.call("pick_folder"), "null");  // no dialog without a window: as if cancelled
}

TEST(Commands, RefuseUnknownNamesAndBadArgumentsBeforeRunning) {
  Sandbox sandbox;
  TestApp app;
  struct Case {
    std::string name, args, expected;
  };
  // A number must be written as an integer: 5.0 is refused although it is whole.
  // 9223372036854775808 is one more than the largest i64, so it is reported as an invalid value,
  // not as an invalid type. A missing key and an explicit null get different messages.
  const Case cases[] = {
      {"Get_Folders", "{}", "err: Command Get_Folders not found"},
      {"remove_folder", "{\"id\":5.0}",
       "err: invalid args `id` for command `remove_folder`: invalid type: floating point `5.0`, expected i64"},
      {"remove_folder", "{\"id\":\"5\"}",
       "err: invalid args `id` for command `remove_folder`: invalid type: string \"5\", expected i64"},
      {"remove_folder", "{\"id\":9223372036854775808}",
       "err: invalid args `id` for command `remove_folder`: invalid value: integer `9223372036854775808`, expected "
       "i64"},
      {"scan_folder", "{}",
       "err: invalid args `path` for command `scan_folder`: command scan_folder missing required key path"},
      {"scan_folder", "{\"path\":null}",
       "err: invalid args `path` for command `scan_folder`: invalid type: null, expected a string"},
      {"search_files", "{\"query\":[]}",
       "err: invalid args `query` for command `search_files`: invalid type: sequence, expected a string"},
      {"search_archives", "{}",
       "err: invalid args `query` for command `search_archives`: command search_archives missing required key query"},
      {"open_in_explorer", "{\"path\":3}",
       "err: invalid args `path` for command `open_in_explorer`: invalid type: integer `3`, expected a string"},
      {"show_in_folder", "{}",
       "err: invalid args `path` for command `show_in_folder`: command show_in_folder missing required key path"},
  };
  for (const Case& c : cases) EXPECT_EQ(app.call(c.name, c.args), c.expected) << c.name << " " << c.args;
  // Arguments are checked before anything runs, so a refused call leaves neither an event nor a
  // catalogue file.
  EXPECT_TRUE(app.sink->events().empty());
  EXPECT_FALSE(std::filesystem::exists(sandbox.database_path())) << "a refused call must not open the catalogue";
}

TEST(Commands, StopCommandsWithNothingRunningSayWhyAndReportNotRunning) {
  Sandbox sandbox;
  TestApp app;
  EXPECT_EQ(app.call("stop_scan"), "null");
  EXPECT_EQ(app.call("stop_thumbnail_generation"), "null");
  // The status goes out before the text that explains it. The thumbnail message also travels as
  // "scan-progress", so both jobs share that one event for texts.
  EXPECT_EQ(app.sink->events(), (std::vector<RecordedEvent>{
                                    {"scan-status", R"({"running":false})"},
                                    {"scan-progress", R"("Scan is not running")"},
                                    {"thumbnail-status", R"({"running":false})"},
                                    {"scan-progress", R"("Thumbnail generation is not running")"},
                                }));
  // A stop with nothing to stop must not leave its request raised.
  EXPECT_FALSE(app.handle.state->scan_stop_requested.load());
  EXPECT_FALSE(app.handle.state->thumbnail_stop_requested.load());
}

TEST(Commands, AFailedStartBroadcastFailsTheCommandAndGivesTheFlagBack) {
  Sandbox sandbox;
  TestApp app;
  // From here on the sink refuses events, so each command fails at its first broadcast, before its
  // work begins. That is why the path given to the scan need not exist.
  app.sink->fail_with("window is gone");
  EXPECT_EQ(app.call("scan_folder", R"({"path":"/nowhere"})"), "err: window is gone");
  EXPECT_EQ(app.call("generate_image_thumbnails"), "err: window is gone");
  EXPECT_EQ(app.call("reset_database"), "err: window is gone");
  // The running flags are lowered again on failure. One left raised would make a job that never
  // began look as if it were still running.
  EXPECT_FALSE(app.handle.state->scan_running.load());
  EXPECT_FALSE(app.handle.state->thumbnail_running.load());
  EXPECT_FALSE(app.handle.state->reset_running.load());
  // The reset's stop requests stay raised; the next start of each job clears them.
  EXPECT_TRUE(app.handle.state->scan_stop_requested.load());
}

TEST(Commands, ResetSendsItsEventsInOrderOnAFirstStart) {
  Sandbox sandbox;
  TestApp app;
  EXPECT_EQ(app.call("reset_database"), "null");
  // This is the last event of the expected list, so once it has arrived the whole list can be
  // compared.
  ASSERT_TRUE(app.sink->wait_for_status("thumbnail-status", false));
  EXPECT_EQ(app.sink->events(), (std::vector<RecordedEvent>{
                                    {"reset-status", R"({"running":true})"},
                                    {"scan-progress", R"("Resetting database...")"},
                                    {"scan-progress", R"("Database reset complete")"},
                                    {"reset-status", R"({"running":false})"},
                                    {"scan-status", R"({"running":false})"},
                                    {"thumbnail-status", R"({"running":false})"},
                                }));
  // The reset leaves a catalogue file behind even where there was none before.
  EXPECT_TRUE(std::filesystem::exists(sandbox.database_path()));
  EXPECT_FALSE(app.handle.state->reset_running.load());
  // A completed reset lowers the stop request it raised, unlike one that failed to start.
  EXPECT_FALSE(app.handle.state->scan_stop_requested.load());
}

}  // namespace shelvora
