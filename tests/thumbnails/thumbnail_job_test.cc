// The thumbnail job over a real catalogue in a temporary folder, with real picture
// files: what it makes, what it marks failed, what it says, and when it stops.

#include "app/jobs/thumbnails/thumbnail_job.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "app/jobs/thumbnails/thumbnail_file.h"
#include "base/path_text.h"
#include "base/utf8.h"
#include "database/connection.h"
#include "database/files.h"
#include "database/thumbnails.h"
#include "tests/support/environment.h"
#include "tests/support/odd_files.h"
#include "tests/support/recording_sink.h"
#include "tests/support/sandbox.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/system_texts.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace {

struct RowState {
  std::int64_t id = 0;
  std::optional<std::string> thumbnail_path;
  bool failed = false;
};

std::string progress_text(const std::string& payload) { return nlohmann::json::parse(payload).get<std::string>(); }

class ThumbnailJobTest : public ::testing::Test {
 protected:
  Sandbox sandbox;
  RecordingSink sink;
  std::atomic<bool> stop{false};

  std::filesystem::path picture(const std::string& name) { return sandbox.dir() / "pictures" / name; }

  // Adds a catalogue row for the path (the file need not exist) and returns its id.
  std::int64_t catalogue(const std::filesystem::path& path, std::int64_t modified_at) {
    auto db = open_database();
    EXPECT_TRUE(db) << db.error().text;
    std::string extension = path.extension().string().substr(1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto size = std::filesystem::is_regular_file(path) ? std::filesystem::file_size(path) : 0;
    const FileEntry entry{path.string(), path.filename().string(), extension, size, modified_at};
    const Status added = upsert_file(*db, entry);
    EXPECT_TRUE(added) << added.error().text;
    return row(path).id;
  }

  RowState row(const std::filesystem::path& path) {
    auto db = open_database();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db->get(), "SELECT id, thumbnail_path, thumbnail_failed FROM files WHERE path = ?1", -1,
                       &statement, nullptr);
    sqlite3_bind_text(statement, 1, utf8_from_path(path).c_str(), -1, SQLITE_TRANSIENT);
    RowState state;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      state.id = sqlite3_column_int64(statement, 0);
      if (sqlite3_column_type(statement, 1) != SQLITE_NULL) {
        state.thumbnail_path = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      }
      state.failed = sqlite3_column_int(statement, 2) != 0;
    }
    sqlite3_finalize(statement);
    return state;
  }

  std::filesystem::path thumbnail_of(std::int64_t id) {
    return sandbox.thumbnails_dir() / ("file_" + std::to_string(id) + ".jpg");
  }

  void run_job() {
    const Status done = run_thumbnail_job(sink, stop);
    ASSERT_TRUE(done) << done.error().text;
  }
};

TEST_F(ThumbnailJobTest, NothingPendingCompletesAtOnce) {
  run_job();
  EXPECT_EQ(sink.progress_texts(),
            (std::vector<std::string>{"Generating 0 thumbnails", "Thumbnail generation complete"}));
  EXPECT_TRUE(std::filesystem::is_directory(sandbox.thumbnails_dir()));
}

TEST_F(ThumbnailJobTest, MakesThumbnailsAndMarksWhatItCannotRead) {
  write_png(picture("wide.png"), solid_picture(100, 50, {200, 120, 40}));
  write_jpeg(picture("grey.jpg"), solid_picture(64, 48, {90}));
  // Transparent red: the thumbnail shows the stored red, not a background.
  write_png(picture("clear.png"), solid_picture(40, 40, {255, 0, 0, 0}));
  write_png(picture("deep.png"), solid_picture(30, 60, {65535, 32896, 0}, 16));
  write_webp(picture("photo.webp"), photo_like_picture(300, 200, 1));
  write_jpeg(picture("disguised.png"), solid_picture(50, 50, {1, 2, 3}));
  const std::string jpeg = read_bytes(picture("disguised.png"));
  write_bytes(picture("truncated.jpg"), jpeg.substr(0, jpeg.size() / 2));
  make_non_regular_file(picture("pipe.png"));

  const std::int64_t wide = catalogue(picture("wide.png"), 8);
  const std::int64_t grey = catalogue(picture("grey.jpg"), 7);
  const std::int64_t clear = catalogue(picture("clear.png"), 6);
  const std::int64_t deep = catalogue(picture("deep.png"), 5);
  const std::int64_t webp = catalogue(picture("photo.webp"), 4);
  catalogue(picture("disguised.png"), 3);
  catalogue(picture("vanished.jpg"), 2);
  catalogue(picture("truncated.jpg"), 1);
  catalogue(picture("pipe.png"), 0);
  // A thumbnail left from before under the same name is replaced.
  write_bytes(thumbnail_of(wide), "not a picture");

  run_job();

  EXPECT_EQ(sink.progress_texts(), (std::vector<std::string>{"Generating 9 thumbnails", "Generated 1 / 9",
                                                             "Generated 9 / 9", "Thumbnail generation complete"}));
  for (std::int64_t id : {wide, grey, clear, deep, webp}) {
    EXPECT_TRUE(std::filesystem::exists(thumbnail_of(id))) << id;
  }
  const RowState wide_row = row(picture("wide.png"));
  EXPECT_EQ(wide_row.thumbnail_path, thumbnail_of(wide).string());
  EXPECT_FALSE(wide_row.failed);
  for (const char* name : {"disguised.png", "vanished.jpg", "truncated.jpg", "pipe.png"}) {
    const RowState r = row(picture(name));
    EXPECT_TRUE(r.failed) << name;
    EXPECT_FALSE(r.thumbnail_path) << name;
  }

  struct Expected {
    std::int64_t id;
    std::uint32_t width, height;
    int components;
    std::vector<int> centre;  // decoded pixel in the middle, within 3 levels
  } expected[] = {
      {wide, 180, 90, 3, {200, 120, 40}}, {grey, 180, 135, 1, {90}}, {clear, 180, 180, 3, {255, 0, 0}},
      {deep, 90, 180, 3, {255, 128, 0}},  {webp, 180, 120, 3, {}},
  };
  for (const Expected& e : expected) {
    const JpegFacts facts = read_jpeg_facts(thumbnail_of(e.id));
    EXPECT_EQ(facts.width, e.width) << e.id;
    EXPECT_EQ(facts.height, e.height) << e.id;
    EXPECT_EQ(facts.components, e.components) << e.id;
    EXPECT_TRUE(facts.baseline && facts.jfif) << e.id;
    const std::size_t centre = (std::size_t(e.height / 2) * e.width + e.width / 2) * e.components;
    for (std::size_t c = 0; c < e.centre.size(); ++c) {
      EXPECT_NEAR(facts.pixels[centre + c], e.centre[c], 3) << e.id << " channel " << c;
    }
  }
}

TEST_F(ThumbnailJobTest, DecodesUpToFortyMillionBytesAndNoMore) {
  for (const char* name : {"exact.png", "over.png"}) write_png(picture(name), solid_picture(20, 20, {5, 6, 7}));
  // Padding after the end of the picture: the decoder never reads it.
  std::filesystem::resize_file(picture("exact.png"), 40'000'000);
  std::filesystem::resize_file(picture("over.png"), 40'000'001);
  catalogue(picture("exact.png"), 2);
  catalogue(picture("over.png"), 1);

  run_job();

  EXPECT_TRUE(row(picture("exact.png")).thumbnail_path);
  EXPECT_TRUE(row(picture("over.png")).failed);
}

// Before each "Generated" text goes out, counts the rows still pending, so the test
// sees that the text comes before its entry is worked on.
class PendingCountingSink : public RecordingSink {
 public:
  Status deliver(std::string name, std::string payload_json) override {
    if (name == "scan-progress" && progress_text(payload_json).starts_with("Generated ")) {
      auto db = open_database();
      auto pending = get_pending_thumbnails(*db);
      pending_counts.push_back(pending ? pending->size() : 0);
    }
    return RecordingSink::deliver(std::move(name), std::move(payload_json));
  }
  std::vector<std::size_t> pending_counts;
};

TEST_F(ThumbnailJobTest, ReportsTheFirstEveryTenthAndTheLastEntryBeforeWorkingOnIt) {
  for (int i = 1; i <= 25; ++i) catalogue(picture("gone-" + std::to_string(i) + ".png"), i);
  PendingCountingSink counting;

  ASSERT_TRUE(run_thumbnail_job(counting, stop));

  EXPECT_EQ(counting.progress_texts(),
            (std::vector<std::string>{"Generating 25 thumbnails", "Generated 1 / 25", "Generated 10 / 25",
                                      "Generated 20 / 25", "Generated 25 / 25", "Thumbnail generation complete"}));
  EXPECT_EQ(counting.pending_counts, (std::vector<std::size_t>{25, 16, 6, 1}));
}

TEST(ProgressCadence, FirstEveryTenthAndLast) {
  std::vector<std::size_t> reported;
  for (std::size_t i = 1; i <= 31; ++i) {
    if (reports_thumbnail_progress(i, 31)) reported.push_back(i);
  }
  EXPECT_EQ(reported, (std::vector<std::size_t>{1, 10, 20, 30, 31}));
  EXPECT_TRUE(reports_thumbnail_progress(1, 1));
}

// Asks the job to stop as soon as a given text has gone out.
class StopAfterSink : public RecordingSink {
 public:
  StopAfterSink(std::string text, std::atomic<bool>& stop) : text_(std::move(text)), stop_(stop) {}
  Status deliver(std::string name, std::string payload_json) override {
    if (name == "scan-progress" && progress_text(payload_json) == text_) stop_.store(true);
    return RecordingSink::deliver(std::move(name), std::move(payload_json));
  }

 private:
  std::string text_;
  std::atomic<bool>& stop_;
};

TEST_F(ThumbnailJobTest, StopsBeforeTheNextEntryAndLeavesTheRestPending) {
  std::vector<std::filesystem::path> newest_first;
  for (int i = 25; i >= 1; --i) {
    newest_first.push_back(picture("p" + std::to_string(i) + ".png"));
    write_png(newest_first.back(), solid_picture(8, 8, {std::uint16_t(i), 0, 0}));
    catalogue(newest_first.back(), i);
  }

  // A stop requested before the job starts leaves everything pending.
  stop = true;
  run_job();
  EXPECT_EQ(sink.progress_texts(),
            (std::vector<std::string>{"Generating 25 thumbnails", "Thumbnail generation cancelled"}));
  EXPECT_FALSE(row(newest_first[0]).thumbnail_path);

  // Stop requested as entry 10 is about to be worked on: on one thread its decode
  // sees the request and gives up, leaving it pending like the rest; entry 11 is not
  // started. (Decoders working ahead may have finished entry 10 already: the pool's
  // stops are compared with this form in thumbnail_pool_test.)
  stop = false;
  StopAfterSink stopping("Generated 10 / 25", stop);
  ASSERT_TRUE(run_thumbnail_job_with_decoders(stopping, stop, 0));
  EXPECT_EQ(stopping.progress_texts(),
            (std::vector<std::string>{"Generating 25 thumbnails", "Generated 1 / 25", "Generated 10 / 25",
                                      "Thumbnail generation cancelled"}));
  for (std::size_t i = 0; i < newest_first.size(); ++i) {
    const RowState r = row(newest_first[i]);
    EXPECT_EQ(r.thumbnail_path.has_value(), i < 9) << newest_first[i];
    EXPECT_FALSE(r.failed) << newest_first[i];
  }

  // The next run takes only what is left. Stopped as its last entry is about to be
  // worked on, it is cancelled, not complete: that entry stays pending.
  stop = false;
  StopAfterSink second("Generated 16 / 16", stop);
  ASSERT_TRUE(run_thumbnail_job_with_decoders(second, stop, 0));
  EXPECT_EQ(second.progress_texts(),
            (std::vector<std::string>{"Generating 16 thumbnails", "Generated 1 / 16", "Generated 10 / 16",
                                      "Generated 16 / 16", "Thumbnail generation cancelled"}));
  EXPECT_FALSE(row(newest_first.back()).thumbnail_path);
  EXPECT_FALSE(row(newest_first.back()).failed);

  // The run after takes that one, and the next finds nothing.
  stop = false;
  RecordingSink third;
  ASSERT_TRUE(run_thumbnail_job(third, stop));
  EXPECT_EQ(third.progress_texts(),
            (std::vector<std::string>{"Generating 1 thumbnails", "Generated 1 / 1", "Thumbnail generation complete"}));
  EXPECT_TRUE(row(newest_first.back()).thumbnail_path);
  RecordingSink fourth;
  ASSERT_TRUE(run_thumbnail_job(fourth, stop));
  EXPECT_EQ(fourth.progress_texts(),
            (std::vector<std::string>{"Generating 0 thumbnails", "Thumbnail generation complete"}));
}

// A thumbnail that cannot be saved is no fault of the picture: the job stops there
// with the system's text and leaves the picture pending, and no part file behind.
TEST_F(ThumbnailJobTest, ReportsAThumbnailThatCannotBeWritten) {
  write_png(picture("a.png"), solid_picture(10, 10, {1, 2, 3}));
  write_png(picture("b.png"), solid_picture(10, 10, {1, 2, 3}));
  const std::int64_t id = catalogue(picture("a.png"), 2);
  catalogue(picture("b.png"), 1);
  // A folder where the thumbnail file should go.
  std::filesystem::create_directories(thumbnail_of(id));

  StderrCapture capture(sandbox.dir() / "stderr.txt");
  const Status done = run_thumbnail_job(sink, stop);
  const std::string errors = capture.finish();

  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, folder_in_the_way_text());
  EXPECT_EQ(errors, "Thumbnail save failed: " + folder_in_the_way_text() + "\n");
  EXPECT_EQ(sink.progress_texts(),
            (std::vector<std::string>{"Generating 2 thumbnails", "Generated 1 / 2",
                                      "Could not save thumbnails in " + sandbox.thumbnails_dir().string() + ": " +
                                          folder_in_the_way_text()}));
  for (const char* name : {"a.png", "b.png"}) {
    EXPECT_FALSE(row(picture(name)).failed) << name;
    EXPECT_FALSE(row(picture(name)).thumbnail_path) << name;
  }
  std::vector<std::filesystem::path> left;
  for (const auto& file : std::filesystem::directory_iterator(sandbox.thumbnails_dir())) left.push_back(file.path());
  EXPECT_EQ(left, std::vector<std::filesystem::path>{thumbnail_of(id)});
}

TEST_F(ThumbnailJobTest, FailsWhenTheOpeningTextCannotBeSent) {
  write_png(picture("a.png"), solid_picture(10, 10, {1, 2, 3}));
  catalogue(picture("a.png"), 1);
  sink.fail_with("window closed");

  const Status done = run_thumbnail_job(sink, stop);

  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, "window closed");
  const RowState r = row(picture("a.png"));
  EXPECT_FALSE(r.thumbnail_path);
  EXPECT_FALSE(r.failed);
}

TEST_F(ThumbnailJobTest, FailsWithoutATextWhenTheCatalogueCannotBeOpened) {
  // APPDATA names a file, so no data folder can be made under it.
  write_bytes(sandbox.dir() / "not-a-folder", "x");
  set_environment("APPDATA", sandbox.dir() / "not-a-folder");

  const Status done = run_thumbnail_job(sink, stop);

  ASSERT_FALSE(done);
  EXPECT_FALSE(done.error().text.empty());
  EXPECT_TRUE(sink.events().empty());
}

TEST(Utf8TextLossy, ReplacesEachIllFormedPartOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/path.jpg", "plain/path.jpg"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"a\xE2\x82", "a\xEF\xBF\xBD"},  // cut short: one replacement
      {"\xF0\x9F\x93/", "\xEF\xBF\xBD/"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_text_lossy(bytes), text) << bytes;
}

}  // namespace

}  // namespace shelvora
