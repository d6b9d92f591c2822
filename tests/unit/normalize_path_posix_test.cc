#include <gtest/gtest.h>

#include "database/stored_path.h"

namespace shelvora {

// On Linux "\\?\" is a legal part of a file name, not a Windows path prefix.
TEST(NormalizePath, LeavesLinuxPathsAsTheFileSystemGaveThem) {
  for (const std::string path : {R"(/x\\?\/same.txt)", R"(\\?\/solo.txt)", R"(/a\\?\b\\?\c)", "/home/ann/a.jpg", ""}) {
    EXPECT_EQ(normalize_path(path), path);
  }
}

}  // namespace shelvora
