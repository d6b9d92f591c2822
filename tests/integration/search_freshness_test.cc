// The search command answers from an index the process keeps; every change this
// process commits shows in the next search: a scan's files, its sweep, a write on
// another connection, the reset.

#include <gtest/gtest.h>

#include "database/indexed_file_search.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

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

}  // namespace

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
