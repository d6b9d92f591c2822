// The thumbnail job on a pool of decoders against the same job on one thread, over
// random picture sets with every kind of failure: run to the end they leave the same
// files byte for byte, the same rows and the same texts; stopped at any moment, or
// overtaken by a reset, the pool leaves what the one-thread job leaves at some point
// of its run.

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/thumbnail_file.h"
#include "app/jobs/thumbnails/thumbnail_job.h"
#include "base/path_text.h"
#include "database/catalogue_reset.h"
#include "database/connection.h"
#include "database/files.h"
#include "database/statement.h"
#include "tests/support/environment.h"
#include "tests/support/recording_sink.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace {

// What one entry of the work list is, and so how the job must treat it.
enum class Kind { photo_jpeg, grey_jpeg, photo_png, deep_png, clear_png, photo_webp, missing, truncated,
                  disguised, oversized, unwritable };
constexpr int kKinds = 11;

struct Entry {
  Kind kind;
  std::filesystem::path path;
};

// Everything a run leaves that anyone can see.
struct Row {
  std::int64_t id = 0;
  std::optional<std::string> thumbnail;  // below the APPDATA folder, so runs compare
  bool failed = false;
  bool operator==(const Row&) const = default;
};
struct Outcome {
  std::vector<std::string> texts;
  std::vector<Row> rows;                      // by id; ids follow the list
  std::map<std::string, std::string> files;  // thumbnails folder: name -> bytes ("<folder>" for one)
};

std::string progress_text(const std::string& payload) { return nlohmann::json::parse(payload).get<std::string>(); }

class ThumbnailPool : public ::testing::Test {
 protected:
  Sandbox sandbox;
  std::vector<Entry> entries;  // in list order: newest first

  // Random pictures of every kind, small enough for a sanitizer build.
  void make_pictures(std::mt19937& random, std::size_t count) {
    const auto folder = sandbox.dir() / "pictures";
    std::uniform_int_distribution<std::uint32_t> side(40, 420);
    for (std::size_t i = 0; i < count; ++i) {
      const auto kind = static_cast<Kind>(random() % kKinds);
      const std::string stem = (folder / ("p" + std::to_string(i))).string();
      const std::uint32_t w = side(random), h = side(random), seed = random();
      Entry e{kind, stem + ".png"};
      switch (kind) {
        case Kind::photo_jpeg: e.path = stem + ".JPG"; write_jpeg(e.path, photo_like_picture(w, h, seed)); break;
        case Kind::grey_jpeg: e.path = stem + ".jpeg"; write_jpeg(e.path, solid_picture(w, h, {std::uint16_t(seed % 256)})); break;
        case Kind::photo_png: write_png(e.path, photo_like_picture(w, h, seed), seed % 2 == 0); break;
        case Kind::deep_png: write_png(e.path, solid_picture(w, h, {std::uint16_t(seed), 300, 65535}, 16)); break;
        case Kind::clear_png: write_png(e.path, solid_picture(w, h, {9, std::uint16_t(seed % 256), 80, 0})); break;
        case Kind::photo_webp: e.path = stem + ".webp"; write_webp(e.path, photo_like_picture(w, h, seed)); break;
        case Kind::missing: break;
        case Kind::truncated: {
          e.path = stem + ".jpg";
          write_jpeg(e.path, photo_like_picture(w, h, seed));
          std::filesystem::resize_file(e.path, std::filesystem::file_size(e.path) / 2);
          break;
        }
        case Kind::disguised: write_jpeg(e.path, photo_like_picture(w, h, seed)); break;
        case Kind::oversized:
          write_png(e.path, solid_picture(8, 8, {1, 2, 3}));
          std::filesystem::resize_file(e.path, 40'000'001);
          break;
        case Kind::unwritable: write_png(e.path, photo_like_picture(w, h, seed)); break;
      }
      entries.push_back(e);
    }
  }

  // A catalogue of its own under appdata, its rows numbered in list order. A folder
  // stands where an unwritable entry's thumbnail should go.
  void catalogue_in(const std::filesystem::path& appdata) {
    set_environment("APPDATA", appdata);
    auto db = open_database();
    ASSERT_TRUE(db) << db.error().text;
    ASSERT_TRUE(execute_statement(*db, "BEGIN"));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& path = entries[i].path;
      std::string extension = path.extension().string().substr(1);
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const FileEntry entry{path.string(), path.filename().string(), extension, 1,
                            std::int64_t(entries.size() - i)};
      ASSERT_TRUE(upsert_file(*db, entry));
      if (entries[i].kind == Kind::unwritable) {
        std::filesystem::create_directories(appdata / "Shelvora/data/cache/thumbnails/images" /
                                            ("file_" + std::to_string(i + 1) + ".jpg"));
      }
    }
    ASSERT_TRUE(execute_statement(*db, "COMMIT"));
  }

  Outcome outcome_in(const std::filesystem::path& appdata, const RecordingSink& sink) {
    Outcome out{sink.progress_texts(), {}, {}};
    const std::string prefix = appdata.string();
    sqlite3* db = nullptr;
    sqlite3_open(utf8_from_path(appdata / "Shelvora" / "data" / "archive.db").c_str(), &db);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, thumbnail_path, thumbnail_failed FROM files ORDER BY id", -1, &rows, nullptr);
    while (sqlite3_step(rows) == SQLITE_ROW) {
      Row row{sqlite3_column_int64(rows, 0), std::nullopt, sqlite3_column_int(rows, 2) != 0};
      if (sqlite3_column_type(rows, 1) != SQLITE_NULL) {
        const std::string path = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
        row.thumbnail = path.starts_with(prefix) ? path.substr(prefix.size()) : "elsewhere: " + path;
      }
      out.rows.push_back(row);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    for (const auto& file : std::filesystem::directory_iterator(appdata / "Shelvora/data/cache/thumbnails/images")) {
      out.files[file.path().filename().string()] = file.is_directory() ? "<folder>" : read_bytes(file.path());
    }
    return out;
  }

  // Catalogues the set afresh and runs the job with the given decoders (0: on one
  // thread); act, when given, runs beside the job on a thread of its own.
  Outcome run(const std::string& name, unsigned decoders, std::atomic<bool>& stop, RecordingSink& sink,
              const std::function<void()>& act = {}) {
    const auto appdata = sandbox.dir() / name;
    catalogue_in(appdata);
    std::thread beside;
    if (act) beside = std::thread(act);
    const Status done = run_thumbnail_job_with_decoders(sink, stop, decoders);
    if (beside.joinable()) beside.join();
    EXPECT_TRUE(done) << done.error().text;
    return outcome_in(appdata, sink);
  }

  Outcome run(const std::string& name, unsigned decoders) {
    std::atomic<bool> stop{false};
    RecordingSink sink;
    return run(name, decoders, stop, sink);
  }

  // The texts of the one-thread job up to the end of entry k (counted from 1).
  std::vector<std::string> texts_through(std::size_t k) const {
    const std::size_t n = entries.size();
    std::vector<std::string> texts{"Generating " + std::to_string(n) + " thumbnails"};
    for (std::size_t i = 1; i <= k; ++i) {
      if (reports_thumbnail_progress(i, n)) texts.push_back("Generated " + std::to_string(i) + " / " + std::to_string(n));
      if (entries[i - 1].kind == Kind::unwritable) texts.push_back("Thumbnail failed: " + entries[i - 1].path.string());
    }
    return texts;
  }

  // Whether a stopped run left what the one-thread run `full` leaves when it stops
  // after its first k entries, for some k: those as in full, the rest pending and
  // without a file, the texts so far and the cancel text. After a reset every row
  // is gone and the files are those of the first k entries, or of fewer.
  void expect_one_thread_state(const Outcome& got, const Outcome& full, bool reset) {
    const std::size_t n = entries.size();
    const std::string cancelled = "Thumbnail generation cancelled";
    bool matched = false;
    for (std::size_t k = 0; k <= n && !matched; ++k) {
      std::vector<std::string> texts = texts_through(k);
      const bool texts_match = [&] {
        texts.push_back(cancelled);
        if (got.texts == texts) return true;
        if (k == n || !reports_thumbnail_progress(k + 1, n)) return false;
        texts.back() = "Generated " + std::to_string(k + 1) + " / " + std::to_string(n);
        texts.push_back(cancelled);
        return got.texts == texts;
      }();
      if (!texts_match) continue;
      bool rows_match = reset ? got.rows.empty() : got.rows.size() == n;
      for (std::size_t i = 0; i < n && rows_match && !reset; ++i) {
        rows_match = i < k ? got.rows[i] == full.rows[i] : got.rows[i] == Row{std::int64_t(i + 1), {}, false};
      }
      bool files_match = true;
      bool gap = false;  // after a reset a file may be missing; every later one must be too
      for (std::size_t i = 0; i < n && files_match; ++i) {
        const std::string name = "file_" + std::to_string(i + 1) + ".jpg";
        const auto want = full.files.find(name);
        const auto have = got.files.find(name);
        const bool folder = entries[i].kind == Kind::unwritable;
        if (folder || (i < k && !gap && !reset)) {
          files_match = (have == got.files.end()) == (want == full.files.end()) &&
                        (have == got.files.end() || have->second == want->second);
        } else if (i < k && have != got.files.end()) {
          files_match = !gap && want != full.files.end() && have->second == want->second;
        } else {
          files_match = have == got.files.end();
          gap = gap || want != full.files.end();
        }
      }
      matched = rows_match && files_match;
    }
    EXPECT_TRUE(matched) << "no point of the one-thread run left this; texts:\n"
                         << ::testing::PrintToString(got.texts);
  }
};

TEST_F(ThumbnailPool, LeavesWhatOneThreadLeaves) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  make_pictures(random, 48);

  const Outcome one_thread = run("one-thread", 0);
  // The one-thread run itself: every text in place, a thumbnail or a mark on every row.
  std::vector<std::string> texts = texts_through(entries.size());
  texts.push_back("Thumbnail generation complete");
  ASSERT_EQ(one_thread.texts, texts);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool made = entries[i].kind <= Kind::photo_webp;
    EXPECT_EQ(one_thread.rows[i].thumbnail.has_value(), made) << entries[i].path;
    EXPECT_EQ(one_thread.rows[i].failed, !made) << entries[i].path;
  }

  auto whole = std::chrono::steady_clock::duration::zero();  // of a pool's run
  for (const unsigned decoders : {1u, 3u}) {
    const auto started = std::chrono::steady_clock::now();
    const Outcome pool = run("pool-" + std::to_string(decoders), decoders);
    whole = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(pool.texts, one_thread.texts) << decoders;
    EXPECT_EQ(pool.rows, one_thread.rows) << decoders;
    EXPECT_EQ(pool.files, one_thread.files) << decoders;
  }

  // A stop asked for as a text goes out: the same point of the run for both forms
  // when it is the report of a thumbnail that could not be written.
  const auto stop_after = [&](const std::string& name, unsigned decoders, const std::string& text) {
    std::atomic<bool> stop{false};
    RecordingSink sink;
    sink.on_event([&](const RecordedEvent& e) {
      if (e.name == "scan-progress" && progress_text(e.payload) == text) stop = true;
    });
    return run(name, decoders, stop, sink);
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind != Kind::unwritable) continue;
    const std::string text = "Thumbnail failed: " + entries[i].path.string();
    const Outcome plain = stop_after("stop-plain-" + std::to_string(i), 0, text);
    const Outcome pool = stop_after("stop-pool-" + std::to_string(i), 2, text);
    EXPECT_EQ(pool.texts, plain.texts);
    EXPECT_EQ(pool.rows, plain.rows);
    EXPECT_EQ(pool.files, plain.files);
    expect_one_thread_state(pool, one_thread, false);
    break;
  }
  // On a progress text the pool may already have finished the entry that follows.
  const std::size_t k = std::max<std::size_t>(1, random() % (entries.size() / 10 + 1) * 10);
  expect_one_thread_state(stop_after("stop-at-text", 2, "Generated " + std::to_string(k) + " / " +
                                                            std::to_string(entries.size())),
                          one_thread, false);

  // Stops and resets at random moments, from another thread.
  for (int round = 0; round < 4; ++round) {
    const auto delay = whole * (random() % 1000) / 1000;
    const bool reset = round % 2 == 1;
    std::atomic<bool> stop{false};
    RecordingSink sink;
    const Outcome got = run("moment-" + std::to_string(round), 2, stop, sink, [&] {
      std::this_thread::sleep_for(delay);
      stop = true;  // as the reset command does before its thread clears the catalogue
      if (!reset) return;
      auto db = open_database();
      ASSERT_TRUE(db) << db.error().text;
      ASSERT_TRUE(clear_catalogue(*db));
    });
    SCOPED_TRACE("round " + std::to_string(round));
    if (got.texts.back() == "Thumbnail generation complete") {
      EXPECT_EQ(got.texts, one_thread.texts);
      EXPECT_EQ(got.files, one_thread.files);
      if (!reset) {
        EXPECT_EQ(got.rows, one_thread.rows);
      }
    } else {
      expect_one_thread_state(got, one_thread, reset);
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A field of /proc/self/status in KiB (VmRSS, VmHWM), or -1 where there is none.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Interlaced pictures that would take a quarter of a gibibyte each decoded whole, as
// many as there are decoders: together they stay within the memory all decoders
// share, measured as the process's peak resident memory, and each gets its thumbnail.
TEST_F(ThumbnailPool, GiantInterlacedPicturesStayWithinTheSharedMemoryBudget) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory hides the decoders' own";
  if (status_kib("VmHWM") < 0) GTEST_SKIP() << "no peak resident memory to read here";
  // 8192 x 8192 RGBA, 256 MiB decoded whole: colour bands and blocks, which an
  // interlaced file stores in well under a megabyte.
  constexpr std::uint32_t kSide = 8192;
  constexpr unsigned kDecoders = 4;
  const auto folder = sandbox.dir() / "pictures";
  const auto first = folder / "giant-0.png";
  write_large_png(first, kSide, kSide, 4, true, [](std::uint32_t y, std::uint8_t* row) {
    for (std::uint32_t x = 0; x < kSide; ++x, row += 4) {
      row[0] = std::uint8_t(x >> 5);
      row[1] = std::uint8_t(y >> 5);
      row[2] = std::uint8_t(((x >> 10) ^ (y >> 10)) * 37);
      row[3] = std::uint8_t(255 - (((x + y) >> 9) & 127));
    }
  });
  ASSERT_LT(std::filesystem::file_size(first), 4'000'000u);
  entries.push_back({Kind::photo_png, first});
  for (unsigned i = 1; i < kDecoders; ++i) {
    entries.push_back({Kind::photo_png, folder / ("giant-" + std::to_string(i) + ".png")});
    std::filesystem::copy_file(first, entries.back().path);
  }

  std::ofstream("/proc/self/clear_refs") << "5";  // starts the peak afresh
  const long before_kib = status_kib("VmRSS");
  const Outcome got = run("giant", kDecoders);
  const long peak_kib = status_kib("VmHWM");
  std::cout << "[ memory   ] " << kDecoders << " decoders, peak " << (peak_kib - before_kib) / 1024
            << " MiB above the start\n";
  EXPECT_LE(std::uint64_t(peak_kib - before_kib) * 1024, kDecodeMemoryLimit);
  ASSERT_EQ(got.rows.size(), entries.size());
  for (const Row& row : got.rows) {
    EXPECT_TRUE(row.thumbnail.has_value() && !row.failed) << row.id;
  }
  EXPECT_EQ(got.texts.back(), "Thumbnail generation complete");
}

}  // namespace

}  // namespace shelvora
