#include <gtest/gtest.h>

#include "database/files.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {
std::vector<std::string> texts_after(const TestApp& app, std::size_t from) {
  auto all = app.sink->progress_texts();
  return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}
}  // namespace

// The commands around the thumbnail job: a second start is refused while one runs,
// a stop is seen before the next picture, and the job can run again at once.
TEST(ThumbnailCommands, RefuseASecondRunStopBeforeThePictureAndRunAgain) {
  Sandbox sandbox;
  TestApp app;
  {
    auto db = open_or_die();
    for (const char* name : {"a.png", "b.png", "c.png"}) {
      ASSERT_TRUE(upsert_file(db, entry(sandbox.write_file(name, "not a picture").string())));
    }
  }
  Gate gate;
  app.sink->on_event([&](const RecordedEvent& e) {
    if (e.payload == R"("Generating 3 thumbnails")") gate.wait();
  });
  ASSERT_EQ(app.call("generate_image_thumbnails"), "null");
  ASSERT_TRUE(gate.wait_until_reached());
  EXPECT_EQ(app.call("generate_image_thumbnails"), "null");
  EXPECT_EQ(app.call("stop_thumbnail_generation"), "null");
  gate.open();
  ASSERT_TRUE(app.sink->wait_for_status("thumbnail-status", false));
  EXPECT_EQ(app.sink->events(), (std::vector<RecordedEvent>{
                                    {"thumbnail-status", R"({"running":true})"},
                                    {"scan-progress", R"("Generating 3 thumbnails")"},
                                    {"thumbnail-status", R"({"running":true})"},
                                    {"scan-progress", R"("Thumbnail generation already running")"},
                                    {"scan-progress", R"("Stopping thumbnail generation...")"},
                                    {"scan-progress", R"("Thumbnail generation cancelled")"},
                                    {"thumbnail-status", R"({"running":false})"},
                                }));
  EXPECT_FALSE(app.handle.state->thumbnail_running.load());
  EXPECT_FALSE(app.handle.state->thumbnail_stop_requested.load());

  const std::size_t from = app.sink->progress_texts().size();
  const std::size_t events_before = app.sink->events().size();
  ASSERT_EQ(app.call("generate_image_thumbnails"), "null");
  ASSERT_TRUE(app.sink->wait_for_status("thumbnail-status", false, events_before + 1));
  EXPECT_EQ(texts_after(app, from), (std::vector<std::string>{"Generating 3 thumbnails", "Generated 1 / 3",
                                                              "Generated 3 / 3", "Thumbnail generation complete"}));
  auto db = open_or_die();
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files WHERE thumbnail_failed = 1"), 3);
}

}  // namespace shelvora
