// The search index is kept in a file for the next start. A new start reads it back
// only while the catalogue is as the index saw it (through our own bookkeeping
// commits once they are sealed) and the file is whole; otherwise it builds anew. Either
// way every search answers as the statement does.

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "database/catalogue_reset.h"
#include "database/quiet_commit.h"
#include "database/search.h"
#include "database/search_index/file_search_index_file.h"
#include "database/search_index/indexed_file_search.h"
#include "database/statement.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/integration/kept_search_index_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

TEST_F(KeptSearchIndex, AnUnchangedCatalogueIsReadBackAndAnswersAsTheStatement) {
  Sandbox sandbox;
  auto db = open_or_die();
  fill(db);
  const auto built = file_search_index_figures();
  start_again(db);
  EXPECT_EQ(file_search_index_figures().builds, built.builds + 1);
  ASSERT_TRUE(fs::exists(kept_file(db)));

  // Searches at once, while the kept index is read back on its thread.
  forget_file_search_index();
  prepare_file_search_index(db);
  expect_statement_answers(db);
  wait_for_file_search_index();
  const auto read = file_search_index_figures();
  EXPECT_EQ(read.builds, built.builds + 1) << "not built again";
  EXPECT_EQ(read.read_back, built.read_back + 1);
  EXPECT_EQ(read.rows, 404u);
  EXPECT_EQ(read.set_aside, 1u);
  expect_statement_answers(db);
}

// Each way the kept index stops matching the catalogue, or stops being whole, makes the
// next start build the index instead of reading it back.
TEST_F(KeptSearchIndex, AChangedCatalogueOrADamagedFileIsBuiltAnew) {
  Sandbox sandbox;
  auto db = open_or_die();
  fill(db);
  auto flip_byte_at = [](const fs::path& file, double where) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto at = static_cast<std::streamoff>(static_cast<double>(fs::file_size(file)) * where);
    f.seekg(at);
    const char byte = static_cast<char>(f.get() ^ 0x20);
    f.seekp(at);
    f.put(byte);
  };
  auto seal_of = [&] { return fs::path(kept_file(db)) += ".seal"; };
  const std::vector<std::pair<std::string, std::function<void()>>> spoilers = {
      {"another connection renamed a file",
       [&] {
         auto other = open_or_die();
         exec_sql(other,
                  "UPDATE files SET filename = 'renamed.txt', path = '/home/bob/renamed.txt'"
                  " WHERE filename = 'notes.txt'");
       }},
      {"another connection changed only a thumbnail",
       [&] {
         auto other = open_or_die();
         exec_sql(other, "UPDATE files SET thumbnail_path = 'x.jpg' WHERE filename = 'beach.jpg'");
       }},
      {"a byte of a name flipped", [&] { flip_byte_at(kept_file(db), 0.6); }},
      {"a byte of the row list flipped", [&] { flip_byte_at(kept_file(db), 0.1); }},
      {"the index cut short", [&] { fs::resize_file(kept_file(db), fs::file_size(kept_file(db)) / 2); }},
      {"the seal damaged", [&] { flip_byte_at(seal_of(), 0.5); }},
      {"the seal gone", [&] { fs::remove(seal_of()); }},
      {"our own bookkeeping commit, not sealed",
       [&] {
         ASSERT_TRUE(commit_beside_file_search(db, [&] {
           return execute_statement(db, "UPDATE files SET thumbnail_path = 'y.jpg' WHERE filename = 'dune.png'");
         }));
       }},
  };
  for (const auto& [what, spoil] : spoilers) {
    start_again(db);  // built or read back: either way current and kept
    ASSERT_TRUE(fs::exists(seal_of())) << what;
    const auto before = file_search_index_figures();
    spoil();
    start_again(db);
    EXPECT_EQ(file_search_index_figures().builds, before.builds + 1) << what;
    EXPECT_EQ(file_search_index_figures().read_back, before.read_back) << what;
    expect_statement_answers(db);
  }
}

// The thumbnail job's commits change no searched column: once sealed after them, the
// kept index still reads back; the reset takes it away with the paths it holds.
TEST_F(KeptSearchIndex, OurBookkeepingIsSealedAndTheResetRemovesTheFile) {
  Sandbox sandbox;
  auto db = open_or_die();
  fill(db);
  start_again(db);
  for (const char* name : {"beach.jpg", "dune.png"}) {
    ASSERT_TRUE(commit_beside_file_search(db, [&] {
      return execute_statement(db, "UPDATE files SET thumbnail_path = 'thumb.jpg' WHERE filename = ?1", {name});
    }));
  }
  seal_kept_file_search_index(db);
  const auto before = file_search_index_figures();
  start_again(db);
  EXPECT_EQ(file_search_index_figures().builds, before.builds);
  EXPECT_EQ(file_search_index_figures().read_back, before.read_back + 1);
  expect_statement_answers(db);

  ASSERT_TRUE(clear_catalogue(db));
  EXPECT_FALSE(fs::exists(kept_file(db)));
  EXPECT_FALSE(fs::exists(fs::path(kept_file(db)) += ".seal"));
}

}  // namespace shelvora
