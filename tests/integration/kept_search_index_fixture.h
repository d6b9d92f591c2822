#pragma once
// A catalogue whose search index is kept however small, and the checks the kept-index
// tests share.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "database/search.h"
#include "database/search_index/file_search_index_file.h"
#include "database/search_index/indexed_file_search.h"
#include "tests/integration/catalogue_helpers.h"

namespace shelvora {

class KeptSearchIndex : public ::testing::Test {
 protected:
  // Every catalogue is kept, however small.
  void SetUp() override { before_ = build_file_search_index_aside_from(0); }
  void TearDown() override {
    forget_file_search_index();
    build_file_search_index_aside_from(before_);
  }

  // Rows of every kind the index holds: names in folders at several depths, a row whose
  // name is not its path's tail, one it sets aside, one deleted; and a catalogue
  // large enough that a flipped byte lands in the index's texts.
  static void fill(CatalogueConnection& db) {
    exec_sql(db,
             "INSERT INTO files (path, filename, extension, size_bytes, modified_at) VALUES"
             " ('/home/ann/photos/beach.jpg', 'beach.jpg', 'jpg', 1, 5),"
             " ('/home/ann/photos/2024/dune.png', 'dune.png', 'png', 1, 5),"
             " ('/home/bob/notes.txt', 'notes.txt', 'txt', 1, 7),"
             " ('/home/bob/odd', 'written elsewhere', NULL, 1, 6),"
             " ('/home/bob/set\xEF\xBF\xBF' || 'aside.txt', 'set\xEF\xBF\xBF' || 'aside.txt', 'txt', 1, 4),"
             " ('/home/ann/gone.jpg', 'gone.jpg', 'jpg', 1, 9)");
    exec_sql(db,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
             " INSERT INTO files (path, filename, extension, size_bytes, modified_at)"
             " SELECT '/data/d' || (i % 37) || '/file' || i || '.dat', 'file' || i || '.dat', 'dat', 1, i % 11 FROM n");
    exec_sql(db, "UPDATE files SET deleted = 1 WHERE filename = 'gone.jpg'");
  }

  // As a new process: the index held is dropped, then prepared as at start.
  static void start_again(CatalogueConnection& db) {
    forget_file_search_index();
    prepare_file_search_index(db);
    wait_for_file_search_index();
  }

  // Every search answers as the statement does.
  static void expect_statement_answers(CatalogueConnection& db) {
    const std::vector<std::vector<std::string>> folder_lists = {{}, {"/home/ann"}, {"/data/d3/", "/home/bob/odd"}};
    for (const char* text :
         {"", "jpg", "/photos/2", "file1", "e/s", "b%t", "elsewhere", "aside", "notes", "renamed", "nothing"}) {
      for (const auto& folders : folder_lists) {
        const auto indexed = search_files_indexed(db, text, folders);
        const auto statement = search_files(db, text, folders);
        ASSERT_TRUE(indexed && statement) << text;
        std::vector<std::string> indexed_paths, statement_paths;
        for (const auto& hit : *indexed) indexed_paths.push_back(hit.path);
        for (const auto& hit : *statement) statement_paths.push_back(hit.path);
        EXPECT_EQ(indexed_paths, statement_paths) << "'" << text << "' under " << folders.size() << " folders";
      }
    }
  }

  static std::filesystem::path kept_file(CatalogueConnection& db) {
    return kept_index_path(path_from_utf8(sqlite3_db_filename(db.get(), "main")));
  }

  std::size_t before_ = 0;
};

}  // namespace shelvora
