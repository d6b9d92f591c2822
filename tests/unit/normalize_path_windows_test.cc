#include <gtest/gtest.h>

#include "database/stored_path.h"

namespace shelvora {

// Every verbatim prefix goes, at the start or anywhere else; matches do not overlap.
TEST(NormalizePath, RemovesEveryVerbatimPrefix) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(\\?\C:\Photos\a.jpg)", R"(C:\Photos\a.jpg)"},
      {R"(C:\Photos\a.jpg)", R"(C:\Photos\a.jpg)"},
      {R"(C:\x\\?\y\\?\z)", R"(C:\xyz)"},
      {R"(\\?\\\?\)", ""},
      {R"(\\?\?\)", R"(?\)"},
      {R"(\\\?\a)", R"(\a)"},
      {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(normalize_path(path), expected) << path;
}

}  // namespace shelvora
