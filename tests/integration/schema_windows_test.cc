// Where the catalogue lives on Windows, and the system's texts when it cannot be made.

#include <regex>

#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/data_folder.h"
#include "tests/support/environment.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

TEST(DataRoot, FallsBackToTheCurrentFolderWithoutAppdata) {
  Sandbox sandbox;
  const fs::path before = fs::current_path();
  fs::current_path(sandbox.dir());
  set_environment("APPDATA", std::nullopt);
  auto root = data_root();
  fs::current_path(before);
  ASSERT_TRUE(root) << root.error().text;
  EXPECT_TRUE(fs::equivalent(*root, sandbox.dir() / "Shelvora"));
  EXPECT_TRUE(fs::is_directory(*root));
}

// The wording is the system's (and wine's differs from Windows'); the form is ours.
TEST(OpenDatabase, ReportsAFolderThatCannotBeMadeWithTheSystemsText) {
  Sandbox sandbox;
  sandbox.write_file("plain-file", "x");
  set_environment("APPDATA", sandbox.dir() / "plain-file");
  auto blocked = open_database();
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(std::regex_match(blocked.error().text, std::regex(R"(\S.* \(os error [1-9][0-9]*\))")))
      << blocked.error().text;
}

}  // namespace shelvora
