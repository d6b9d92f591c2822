/*
 * Checks the thumbnail bookkeeping directly on the database functions, without running a job or
 * decoding a picture: which rows are handed out as pending, and how a success or failure is
 * written back. Each test fills a catalogue in its own sandbox and reads the result back. A
 * pending picture pairs an id with a path, and a write takes effect only where the row matches
 * both.
 */
#include <gtest/gtest.h>

#include "database/catalogue_reset.h"
#include "database/folders.h"
#include "database/thumbnails.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

TEST(PendingThumbnails, ArePresentPicturesWithoutThumbnailOrFailure) {
  Sandbox sandbox;
  auto db = open_or_die();
  for (const char* path :
       {"/p/a.PNG", "/p/b.jpeg", "/p/c.webp", "/p/d.gif", "/p/e", "/p/f.jpg", "/p/g.png", "/p/h.png"}) {
    ASSERT_TRUE(upsert_file(db, entry(path)));
  }
  // Of the eight rows, d.gif and e drop out by extension; f, g and h have accepted extensions and
  // each drops out through one column set here.
  exec_sql(db,
           "UPDATE files SET thumbnail_failed = 1 WHERE filename = 'f.jpg';"
           "UPDATE files SET thumbnail_path = '/t.jpg' WHERE filename = 'g.png';"
           "UPDATE files SET deleted = 1 WHERE filename = 'h.png';");
  auto pending = get_pending_thumbnails(db);
  ASSERT_TRUE(pending);
  std::vector<std::string> paths;
  for (const auto& p : *pending) paths.push_back(p.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/p/a.PNG", "/p/b.jpeg", "/p/c.webp"}));
}

TEST(PendingThumbnails, TakesTheNewest5000) {
  Sandbox sandbox;
  auto db = open_or_die();
  exec_sql(db, "BEGIN");
  // The loop index is also the modification time, so newest first runs from 5999 down, and the
  // 5000th row is 1000.
  for (int i = 0; i < 6000; ++i) ASSERT_TRUE(upsert_file(db, entry("/p/" + std::to_string(i) + ".jpg", i)));
  exec_sql(db, "COMMIT");
  auto pending = get_pending_thumbnails(db);
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->size(), 5000u);
  EXPECT_EQ(pending->front().path, "/p/5999.jpg");
  EXPECT_EQ(pending->back().path, "/p/1000.jpg");
}

TEST(ThumbnailRows, SettingAPathClearsAFailureAndResetEmptiesEverything) {
  Sandbox sandbox;
  auto db = open_or_die();
  ASSERT_TRUE(upsert_file(db, entry("/p/a.png")));
  ASSERT_TRUE(add_folder(db, "/p"));
  const PendingThumbnail picture{1, "/p/a.png"};
  ASSERT_TRUE(mark_thumbnail_failed(db, picture));
  EXPECT_EQ(column_texts(db, "SELECT thumbnail_failed FROM files"), (std::vector<std::string>{"1"}));
  ASSERT_TRUE(set_thumbnail_path(db, picture, "/t/file_1.jpg"));
  EXPECT_EQ(column_texts(db, "SELECT thumbnail_failed || thumbnail_path FROM files"),
            (std::vector<std::string>{"0/t/file_1.jpg"}));
  // An unknown id, or the id of a row that holds another path now (read before a
  // reset), changes nothing.
  for (const PendingThumbnail& stale : {PendingThumbnail{42, "/p/a.png"}, PendingThumbnail{1, "/p/old.png"}}) {
    // Both calls succeed even though no row matches, so success does not prove that anything was
    // written; thumbnail_row_holds tells the difference.
    ASSERT_TRUE(mark_thumbnail_failed(db, stale));
    ASSERT_TRUE(set_thumbnail_path(db, stale, "/x"));
    EXPECT_EQ(thumbnail_row_holds(db, stale), false) << stale.id << stale.path;
  }
  EXPECT_EQ(thumbnail_row_holds(db, picture), true);
  EXPECT_EQ(column_texts(db, "SELECT thumbnail_failed || thumbnail_path FROM files"),
            (std::vector<std::string>{"0/t/file_1.jpg"}));

  ASSERT_TRUE(clear_catalogue(db));
  ASSERT_TRUE(clear_catalogue(db));  // on an empty catalogue too
  for (const char* table : {"files", "folders", "archive_entries", "archive_listings", "scan_roots"}) {
    EXPECT_EQ(single_int(db, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  // Ids start again at 1 after clearing, so an id read earlier can come to name another file.
  ASSERT_TRUE(upsert_file(db, entry("/p/new.png")));
  EXPECT_EQ(single_int(db, "SELECT id FROM files"), 1);
}

}  // namespace shelvora
