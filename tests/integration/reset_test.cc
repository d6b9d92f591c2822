#include <gtest/gtest.h>

#include "tests/integration/catalogue_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {
// The events of one name, in order.
std::vector<std::string> payloads_of(const TestApp& app, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : app.sink->events()) {
    if (e.name == name) out.push_back(e.payload);
  }
  return out;
}
}  // namespace

// A reset that starts while a scan holds the write lock asks the scan to stop; the
// scan commits what it indexed, and the reset then empties the whole catalogue.
TEST(ResetJob, ResetWhileAScanIndexesStopsTheScanThenEmptiesTheCatalogue) {
  Sandbox sandbox;
  TestApp app;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) sandbox.write_file(std::string("tree/") + name, "x");
  Gate gate;
  app.sink->on_event([&](const RecordedEvent& e) {
    if (e.payload == R"("Indexed 1 / 3")") gate.wait();
  });
  ASSERT_EQ(app.call("scan_folder", Json{{"path", (sandbox.dir() / "tree").string()}}.dump()), "null");
  ASSERT_TRUE(gate.wait_until_reached());
  ASSERT_EQ(app.call("reset_database"), "null");
  EXPECT_EQ(app.call("reset_database"), "null");  // a second reset is refused, not started
  gate.open();
  ASSERT_TRUE(app.sink->wait_for_status("reset-status", false));
  ASSERT_TRUE(app.sink->wait_for_status("scan-status", false));

  const auto texts = app.sink->progress_texts();
  auto position = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
  EXPECT_LT(position("Indexed 1 / 3"), position("Scan stopped"));
  EXPECT_LT(position("Resetting database..."), position("Database reset already running"));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Database reset complete"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Scan complete"), 0);
  EXPECT_EQ(payloads_of(app, "reset-status"),
            (std::vector<std::string>{R"({"running":true})", R"({"running":true})", R"({"running":false})"}));

  auto db = open_or_die();
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files"), 0);
  EXPECT_EQ(app.call("get_folders"), "[]");
  EXPECT_FALSE(app.handle.state->scan_running.load());
  EXPECT_FALSE(app.handle.state->reset_running.load());
  EXPECT_FALSE(app.handle.state->scan_stop_requested.load());
}

// A reset that ends while a scan has not yet looked at the stop request leaves the
// scan's end to the scan: the page is never told a scan ended while it still runs,
// and every end it is told of follows the scan's last text.
TEST(ResetJob, LeavesTheEndOfAScanStillRunningToTheScan) {
  Sandbox sandbox;
  TestApp app;
  sandbox.write_file("tree/a.txt", "x");
  const std::string tree = (sandbox.dir() / "tree").string();
  // Shared and copied: the hook may still run on the scan's thread as the test ends.
  auto gate = std::make_shared<Gate>();
  app.sink->on_event([gate, held_at = Json("Scanning " + tree).dump()](const RecordedEvent& e) {
    if (e.payload == held_at) gate->wait();
  });
  ASSERT_EQ(app.call("scan_folder", Json{{"path", tree}}.dump()), "null");
  ASSERT_TRUE(gate->wait_until_reached());
  ASSERT_EQ(app.call("reset_database"), "null");
  // The reset's last event: no thumbnail job runs.
  ASSERT_TRUE(app.sink->wait_for_status("thumbnail-status", false));
  EXPECT_EQ(payloads_of(app, "scan-status"), (std::vector<std::string>{R"({"running":true})"}));
  gate->open();
  ASSERT_TRUE(app.sink->wait_for_status("scan-status", false));
  EXPECT_EQ(payloads_of(app, "scan-status"), (std::vector<std::string>{R"({"running":true})", R"({"running":false})"}));
  // The folder went with the reset, so nothing of it is indexed.
  EXPECT_EQ(app.sink->progress_texts().back(), "Scan stopped");
  auto db = open_or_die();
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files"), 0);
}

}  // namespace shelvora
