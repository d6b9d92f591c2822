#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "database/catalogue_reset.h"
#include "database/files.h"
#include "database/statement.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/integration/scan_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace {
std::vector<std::string> texts_after(const TestApp& app, std::size_t from) {
  auto all = app.sink->progress_texts();
  return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

// Runs a thumbnail job to its end; its progress texts.
std::vector<std::string> make_thumbnails(TestApp& app) {
  const std::size_t texts = app.sink->progress_texts().size();
  const std::size_t events = app.sink->events().size();
  EXPECT_EQ(app.call("generate_image_thumbnails"), "null");
  EXPECT_TRUE(app.sink->wait_for_status("thumbnail-status", false, events + 1));
  return texts_after(app, texts);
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

// File ids restart at 1 after a reset. A job held before its first picture while the
// catalogue is reset and refilled, by a reset here or through another connection
// (as another process would, raising no stop flag here), must write nothing onto the
// new rows that took its ids: no thumbnail, no failure mark, no thumbnail file.
TEST(ThumbnailCommands, AJobHeldAcrossAResetWritesNothingOntoTheNewRows) {
  const std::pair<std::string, std::function<void(TestApp&)>> resets[] = {
      {"reset here",
       [](TestApp& app) {
         const std::size_t from = app.sink->events().size();
         ASSERT_EQ(app.call("reset_database"), "null");
         ASSERT_TRUE(app.sink->wait_for_status("reset-status", false, from));
       }},
      {"reset elsewhere",
       [](TestApp&) {
         auto other = open_or_die();
         ASSERT_TRUE(clear_catalogue(other));
       }},
  };
  for (const auto& [name, reset] : resets) {
    Sandbox sandbox;
    TestApp app;
    {
      auto db = open_or_die();
      for (const char* picture : {"a.png", "b.png", "gone.png"}) {
        const auto path = sandbox.dir() / "pictures" / picture;
        write_png(path, solid_picture(8, 8, {1, 2, 3}));
        ASSERT_TRUE(upsert_file(db, entry(path.string())));
      }
      std::filesystem::remove(sandbox.dir() / "pictures" / "gone.png");  // would be marked failed
    }
    auto gate = std::make_shared<Gate>();
    app.sink->on_event([gate](const RecordedEvent& e) {
      if (e.payload == R"("Generating 3 thumbnails")") gate->wait();
    });
    ASSERT_EQ(app.call("generate_image_thumbnails"), "null");
    ASSERT_TRUE(gate->wait_until_reached());
    reset(app);
    {
      auto other = open_or_die();
      for (const char* text : {"1.txt", "2.txt", "3.txt"}) {
        ASSERT_TRUE(upsert_file(other, entry(sandbox.write_file(std::string("docs/") + text, "x").string())));
      }
    }
    gate->open();
    ASSERT_TRUE(app.sink->wait_for([&](const std::vector<RecordedEvent>&) {
      return !app.handle.state->thumbnail_running.load();
    }));

    auto db = open_or_die();
    EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files WHERE thumbnail_path IS NOT NULL OR thumbnail_failed != 0"),
              0)
        << name;
    EXPECT_EQ(single_int(db, "SELECT MAX(id) FROM files"), 3) << name;
    for (int id : {1, 2, 3}) {
      EXPECT_FALSE(std::filesystem::exists(sandbox.thumbnails_dir() / ("file_" + std::to_string(id) + ".jpg")))
          << name << " " << id;
    }
  }
}

// A reset by another process while a thumbnail is being made: the file is written
// and recorded under the write lock, so the reset, which held that lock first here,
// leaves the job nothing to write.
TEST(ThumbnailCommands, AResetElsewhereWhileAPictureIsMadeLeavesNoFileBehind) {
  Sandbox sandbox;
  TestApp app;
  {
    auto db = open_or_die();
    for (const char* picture : {"a.png", "b.png"}) {
      const auto path = sandbox.dir() / "pictures" / picture;
      write_png(path, solid_picture(64, 64, {9, 8, 7}));
      ASSERT_TRUE(upsert_file(db, entry(path.string())));
    }
  }
  auto other = open_or_die();
  ASSERT_TRUE(execute_statement(other, "BEGIN IMMEDIATE"));
  const std::size_t from = app.sink->events().size();
  ASSERT_EQ(app.call("generate_image_thumbnails"), "null");
  ASSERT_TRUE(app.sink->wait_for([](const std::vector<RecordedEvent>& events) {
    return std::ranges::any_of(events, [](const RecordedEvent& e) { return e.payload == R"("Generated 1 / 2")"; });
  }));
  // Time for the job to decode the first picture and come to its bookkeeping.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(execute_statement(other, "DELETE FROM files"));
  ASSERT_TRUE(execute_statement(other, "COMMIT"));
  ASSERT_TRUE(app.sink->wait_for_status("thumbnail-status", false, from + 1));
  EXPECT_EQ(app.sink->progress_texts().back(), "Thumbnail generation complete");
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.thumbnails_dir()));
}

// A rescan that finds a picture changed (new size or time) or back after it was gone
// drops its thumbnail and its failure mark: the search shows no stale picture, and
// the next job makes the thumbnail anew from the file as it is now. An unchanged
// picture keeps its thumbnail.
TEST(ThumbnailCommands, ARescanRemakesTheThumbnailOfAChangedRevivedOrMendedPicture) {
  namespace fs = std::filesystem;
  Sandbox sandbox;
  TestApp app;
  const fs::path folder = sandbox.dir() / "pictures";
  const fs::path photo = folder / "photo.jpg", broken = folder / "broken.jpg", kept = folder / "kept.png",
                 back = folder / "back.png";
  write_jpeg(photo, solid_picture(64, 48, {250, 0, 0}));
  write_bytes(broken, "not a picture");
  write_png(kept, solid_picture(40, 40, {0, 250, 0}));
  write_png(back, solid_picture(30, 30, {0, 0, 250}));
  scan_and_wait(app, folder);
  ASSERT_EQ(make_thumbnails(app).back(), "Thumbnail generation complete");

  auto db = open_or_die();
  const auto row_of = [&](const fs::path& path) {
    return column_texts(db,
                        "SELECT IFNULL(thumbnail_path, 'none') || ' ' || thumbnail_failed FROM files WHERE path = '" +
                            path.string() + "'");
  };
  const auto thumbnail_of = [&](const fs::path& path) {
    return sandbox.thumbnails_dir() /
           ("file_" + std::to_string(single_int(db, "SELECT id FROM files WHERE path = '" + path.string() + "'")) +
            ".jpg");
  };
  ASSERT_EQ(row_of(broken), std::vector<std::string>{"none 1"});
  const std::vector<std::string> kept_row = row_of(kept);
  const std::string kept_bytes = read_bytes(thumbnail_of(kept));

  // Another picture under the old name, a mended one, and one that goes and comes
  // back as it was.
  const auto back_bytes = read_bytes(back);
  const auto back_time = fs::last_write_time(back);
  write_jpeg(photo, solid_picture(48, 64, {0, 0, 250}));
  fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(5));
  write_jpeg(broken, solid_picture(20, 20, {90}));
  fs::remove(back);
  scan_and_wait(app, folder);
  write_bytes(back, back_bytes);
  fs::last_write_time(back, back_time);
  scan_and_wait(app, folder);

  for (const fs::path& changed : {photo, broken, back}) {
    EXPECT_EQ(row_of(changed), std::vector<std::string>{"none 0"}) << changed;
  }
  EXPECT_EQ(row_of(kept), kept_row);
  const Json hits = Json::parse(app.call("search_files", Json{{"query", "photo"}}.dump()));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0]["thumbnail_path"].is_null()) << "the old picture's thumbnail is shown";

  EXPECT_EQ(make_thumbnails(app), (std::vector<std::string>{"Generating 3 thumbnails", "Generated 1 / 3",
                                                            "Generated 3 / 3", "Thumbnail generation complete"}));
  const JpegFacts remade = read_jpeg_facts(thumbnail_of(photo));
  EXPECT_EQ(remade.width, 135u);
  EXPECT_EQ(remade.height, 180u);
  const std::size_t centre = (std::size_t(90) * 135 + 67) * 3;
  ASSERT_GT(remade.pixels.size(), centre + 2);
  EXPECT_NEAR(remade.pixels[centre + 2], 250, 6) << "the thumbnail shows the old picture";
  EXPECT_EQ(read_jpeg_facts(thumbnail_of(broken)).width, 180u);
  EXPECT_EQ(column_texts(db, "SELECT COUNT(*) FROM files WHERE thumbnail_path IS NULL OR thumbnail_failed != 0"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(read_bytes(thumbnail_of(kept)), kept_bytes);
}

}  // namespace shelvora
