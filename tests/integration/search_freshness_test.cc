// The search command answers from an index the process keeps; every change this
// process commits shows in the next search: a scan's files, its sweep, a write on
// another connection, the reset, each thumbnail of a running job; and so does every
// commit of another process.

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/unicode_text.h"
#include "database/folders.h"
#include "database/search_index/indexed_file_search.h"
#include "database/search_statement.h"
#include "database/statement.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace {

// Searches twice: the second after any build the first started has ended, so that
// the index answers it when the first came from the statement.
std::vector<std::string> found(const TestApp& app, const std::string& query) {
  const std::string args = Json{{"query", query}}.dump();
  const std::string first = app.call("search_files", args);
  wait_for_file_search_index();
  EXPECT_EQ(app.call("search_files", args), first);
  std::vector<std::string> names;
  for (const Json& hit : Json::parse(first)) names.push_back(hit["filename"]);
  return names;
}

void scan_and_wait(TestApp& app, const fs::path& folder) {
  const std::size_t from = app.sink->events().size();
  ASSERT_EQ(app.call("scan_folder", Json{{"path", folder.string()}}.dump()), "null");
  ASSERT_TRUE(app.sink->wait_for_status("scan-status", false, from));
}

// The hits' names and whether each came with its thumbnail, under the listed folders,
// from the index and from the plain statement run directly; the index's list is empty
// on a failure.
using Thumbnailed = std::vector<std::pair<std::string, bool>>;
std::pair<Thumbnailed, Thumbnailed> index_and_statement(const std::string& text) {
  auto db = open_or_die();
  const auto listed_folders = get_folders(db);
  std::vector<std::string> folders;
  for (const FolderRecord& folder : listed_folders.value()) folders.push_back(folder.path);
  auto listed = [](const Result<std::vector<FileSearchResult>>& hits) {
    Thumbnailed out;
    if (hits) {
      for (const FileSearchResult& hit : *hits) out.emplace_back(hit.filename, hit.thumbnail_path.has_value());
    }
    return out;
  };
  const FileSearchStatement s = build_lowered_file_search(prepare_search_fragment(text), folders);
  return {listed(search_files_indexed(db, text, folders)),
          listed(query_all<FileSearchResult>(db, s.sql, {s.parameters.begin(), s.parameters.end()}, read_file_hit))};
}

std::string catalogue_path() {
  auto db = open_or_die();
  return sqlite3_db_filename(db.get(), "main");
}

}  // namespace

// The thumbnail job commits each picture's bookkeeping on its own. Those commits
// change no searched column, and the index stays current through them: every search
// while the job runs sees the thumbnails made so far, and nothing is built again. A
// commit by another process cannot be told apart from a change to a searched column,
// so after one the index is built again, even when it touched thumbnails alone.
TEST(SearchFreshnessBesideJobs, ThumbnailsShowWhileTheJobRunsAndAnotherProcessesCommitRebuilds) {
  const std::size_t before = build_file_search_index_aside_from(std::size_t{1} << 40);
  Sandbox sandbox;
  TestApp app;
  const fs::path root = sandbox.dir() / "pics";
  fs::create_directories(root);
  for (int i = 0; i < 12; ++i) {
    write_jpeg(root / ("pic" + std::to_string(i) + ".jpg"), solid_picture(40, 30, {200, 90, 20}));
  }
  scan_and_wait(app, root);
  ASSERT_EQ(found(app, "pic").size(), 12u);
  const int builds = file_search_index_figures().builds;

  int searched_while_running = 0;
  app.sink->on_event([&](const RecordedEvent& e) {
    if (e.name != "scan-progress" || e.payload.find("Generated") == std::string::npos) return;
    const auto [indexed, statement] = index_and_statement("PIC");
    EXPECT_EQ(indexed, statement) << e.payload;
    ++searched_while_running;
  });
  const std::size_t from = app.sink->events().size();
  ASSERT_EQ(app.call("generate_image_thumbnails"), "null");
  ASSERT_TRUE(app.sink->wait_for_status("thumbnail-status", false, from + 1));
  EXPECT_GE(searched_while_running, 2);
  const auto [indexed, statement] = index_and_statement("pic");
  EXPECT_EQ(indexed, statement);
  ASSERT_EQ(indexed.size(), 12u);
  EXPECT_TRUE(std::all_of(indexed.begin(), indexed.end(), [](const auto& hit) { return hit.second; }));
  EXPECT_EQ(file_search_index_figures().builds, builds) << "the bookkeeping commits kept the index";

  // Another process: the sqlite3 shell (on Windows the one beside this program).
  auto other_process = [](const std::string& sql) {
    ASSERT_EQ(std::system(("sqlite3 \"" + catalogue_path() + "\" \"" + sql + "\"").c_str()), 0) << sql;
  };
  other_process("UPDATE files SET thumbnail_path = NULL WHERE filename = 'pic3.jpg'");
  EXPECT_EQ(index_and_statement("pic").first, index_and_statement("pic").second);
  EXPECT_EQ(file_search_index_figures().builds, builds + 1);
  other_process("UPDATE files SET filename = 'renamed.jpg', path = path || '.renamed.jpg' WHERE filename = 'pic4.jpg'");
  EXPECT_EQ(index_and_statement("renamed").first, (Thumbnailed{{"renamed.jpg", true}}));
  EXPECT_EQ(file_search_index_figures().builds, builds + 2);
  build_file_search_index_aside_from(before);
}

class SearchFreshness : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override { before_ = build_file_search_index_aside_from(GetParam()); }
  void TearDown() override { build_file_search_index_aside_from(before_); }
  std::size_t before_ = 0;
};

TEST_P(SearchFreshness, EachSearchSeesWhatWasCommittedBeforeIt) {
  Sandbox sandbox;
  TestApp app;
  const fs::path root = sandbox.dir() / "photos";
  sandbox.write_file("photos/cat1.jpg", "1");
  EXPECT_EQ(found(app, "cat"), std::vector<std::string>{});
  scan_and_wait(app, root);
  EXPECT_EQ(found(app, "cat"), (std::vector<std::string>{"cat1.jpg"}));

  // A rescan adds one file and flags the removed one.
  sandbox.write_file("photos/cat2.jpg", "2");
  fs::remove(root / "cat1.jpg");
  scan_and_wait(app, root);
  EXPECT_EQ(found(app, "cat"), (std::vector<std::string>{"cat2.jpg"}));

  // A write on another connection of this process.
  {
    auto db = open_or_die();
    exec_sql(db, "UPDATE files SET modified_at = 5, path = path || '.bak', filename = filename || '.bak'");
  }
  EXPECT_EQ(found(app, "cat"), (std::vector<std::string>{"cat2.jpg.bak"}));

  const std::size_t from = app.sink->events().size();
  ASSERT_EQ(app.call("reset_database"), "null");
  ASSERT_TRUE(app.sink->wait_for_status("reset-status", false, from));
  EXPECT_EQ(found(app, ""), std::vector<std::string>{});
}

// Built before answering, and built aside while the statement answers.
INSTANTIATE_TEST_SUITE_P(BuildFirstOrAside, SearchFreshness, ::testing::Values(std::size_t{1} << 40, 0));

}  // namespace shelvora
