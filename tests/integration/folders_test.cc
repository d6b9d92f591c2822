#include "database/folders.h"

#include <gtest/gtest.h>

#include "database/catalogue_reset.h"
#include "database/thumbnails.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {
std::vector<std::string> folder_paths(CatalogueConnection& db) {
  std::vector<std::string> out;
  auto folders = get_folders(db);
  EXPECT_TRUE(folders);
  if (folders) {
    for (const auto& f : *folders) out.push_back(f.path);
  }
  return out;
}
}  // namespace

TEST(Folders, AddsOnceListsInByteOrderAndForgetsById) {
  Sandbox sandbox;
  auto db = open_or_die();
  ASSERT_TRUE(add_folder(db, "/photos"));
  ASSERT_TRUE(add_folder(db, "/photos"));  // already listed: unchanged
  ASSERT_TRUE(add_folder(db, "/Zeta"));
  ASSERT_TRUE(add_folder(db, "/alpha"));
  ASSERT_TRUE(add_folder(db, "/photos/2020"));
  EXPECT_EQ(folder_paths(db), (std::vector<std::string>{"/Zeta", "/alpha", "/photos", "/photos/2020"}));

  const std::int64_t photos = get_folders(db)->at(2).id;
  EXPECT_EQ(photos, 1);
  ASSERT_TRUE(remove_folder(db, photos));
  ASSERT_TRUE(remove_folder(db, 999));  // unknown ids are no error
  EXPECT_EQ(folder_paths(db), (std::vector<std::string>{"/Zeta", "/alpha", "/photos/2020"}));
}

// A folder listed in an old spelling takes the new one under its id; when the new one
// is listed already the old one goes; an old spelling not listed changes nothing.
TEST(Folders, RespellingKeepsTheIdOrDropsTheOldSpelling) {
  Sandbox sandbox;
  auto db = open_or_die();
  ASSERT_TRUE(add_folder(db, "c:/photos/"));
  ASSERT_TRUE(add_folder(db, "C:\\Music"));
  ASSERT_TRUE(add_folder(db, "c:/music"));
  ASSERT_TRUE(respell_folder(db, "c:/photos/", "C:\\Photos"));
  ASSERT_TRUE(respell_folder(db, "c:/music", "C:\\Music"));
  ASSERT_TRUE(respell_folder(db, "d:/never", "D:\\Never"));
  auto folders = get_folders(db);
  ASSERT_TRUE(folders);
  std::vector<std::string> listed;
  for (const FolderRecord& f : *folders) listed.push_back(std::to_string(f.id) + " " + f.path);
  EXPECT_EQ(listed, (std::vector<std::string>{"2 C:\\Music", "1 C:\\Photos"}));
}

TEST(Folders, IdsAreNeverReusedEvenAfterTheReset) {
  Sandbox sandbox;
  auto db = open_or_die();
  ASSERT_TRUE(add_folder(db, "/a"));
  ASSERT_TRUE(add_folder(db, "/b"));
  ASSERT_TRUE(clear_catalogue(db));
  ASSERT_TRUE(add_folder(db, "/c"));
  EXPECT_EQ(get_folders(db)->at(0).id, 3);
}

}  // namespace shelvora
