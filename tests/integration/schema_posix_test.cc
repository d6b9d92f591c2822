// Where the catalogue lives on Linux, and the system's texts when it cannot be made.

#include <fstream>

#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/data_folder.h"
#include "tests/support/environment.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

TEST(DataRoot, FallsBackToTheXdgDataFolderWithoutAppdata) {
  Sandbox sandbox;
  set_environment("APPDATA", std::nullopt);
  set_environment("XDG_DATA_HOME", sandbox.dir() / "xdg");
  auto root = data_root();
  set_environment("XDG_DATA_HOME", std::nullopt);
  ASSERT_TRUE(root) << root.error().text;
  EXPECT_EQ(*root, sandbox.dir() / "xdg" / "Shelvora");
  EXPECT_TRUE(fs::is_directory(*root));
}

TEST(OpenDatabase, ReportsFailuresWithTheirTexts) {
  Sandbox sandbox;
  // A file where the data root should be: the folder cannot be made.
  std::ofstream(sandbox.dir() / "plain-file") << "x";
  set_environment("APPDATA", sandbox.dir() / "plain-file");
  auto blocked = open_database();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().text, "Not a directory (os error 20)");

  // A data folder whose name is not UTF-8 cannot name the catalogue as text.
  const std::string odd = (sandbox.dir() / "odd\xff").string();
  set_environment("APPDATA", odd);
  auto invalid = open_database();
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().text, "Invalid path: " + odd + "/Shelvora/data/archive.db");
}

}  // namespace shelvora
