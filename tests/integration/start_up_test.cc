// As a host starts, the search index of an existing catalogue is built before any
// command; with no catalogue yet, nothing is created.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/commands/start_up.h"
#include "database/search_index/indexed_file_search.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

// Waits up to a time for the index to have been built more often than before.
bool index_built_within(std::chrono::milliseconds time, int builds_before) {
  for (auto waited = std::chrono::milliseconds(0); waited < time; waited += std::chrono::milliseconds(10)) {
    wait_for_file_search_index();
    if (file_search_index_figures().builds > builds_before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(StartUp, AnExistingCatalogueIsIndexedBeforeAnyCommand) {
  Sandbox sandbox;
  {
    auto db = open_or_die();
    exec_sql(db,
             "INSERT INTO files (path, filename, extension, size_bytes, modified_at)"
             " VALUES ('/a/one.txt', 'one.txt', 'txt', 1, 1), ('/a/two.txt', 'two.txt', 'txt', 1, 2),"
             " ('/a/gone.txt', 'gone.txt', 'txt', 1, 3)");
    exec_sql(db, "UPDATE files SET deleted = 1 WHERE filename = 'gone.txt'");
  }
  const int builds = file_search_index_figures().builds;
  prepare_catalogue_at_start();
  ASSERT_TRUE(index_built_within(std::chrono::seconds(5), builds));
  EXPECT_EQ(file_search_index_figures().rows, 2u);
}

TEST(StartUp, NoCatalogueYetCreatesNothing) {
  Sandbox sandbox;
  const int builds = file_search_index_figures().builds;
  prepare_catalogue_at_start();
  EXPECT_FALSE(index_built_within(std::chrono::seconds(1), builds));
  EXPECT_FALSE(std::filesystem::exists(sandbox.appdata() / "Shelvora"));
}

}  // namespace shelvora
