#include "database/search_statement.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/native_path.h"

namespace shelvora {

namespace {

// The folder condition as the builder writes it for placeholder n: below the folder
// lie the paths after it and the separator, and before it and the next byte value.
std::string under(int n) {
  const std::string p = "?" + std::to_string(n);
  const std::string after_folder = native_path("/");
  const std::string past_folder(1, static_cast<char>(kPathSeparator + 1));
  return "(+path = " + p + " OR (+path > " + p + " || '" + after_folder + "' AND +path < " + p + " || '" + past_folder +
         "'))";
}

}  // namespace

TEST(FileSearchStatement, NumbersFolderPlaceholdersAfterTheNameParameter) {
  struct Case {
    std::string query;
    std::vector<std::string> folders;
    std::string folder_clause;
    std::vector<std::string> parameters;
  };
  const Case cases[] = {
      {"cat", {"/photos", "/scans"}, " AND (" + under(2) + " OR " + under(3) + ")", {"%cat%", "/photos", "/scans"}},
      {"", {"/photos", "/scans"}, " AND (" + under(1) + " OR " + under(2) + ")", {"/photos", "/scans"}},
      {"", {}, " AND 0", {}},  // no folder listed: no row
      {"x", {}, " AND 0", {"%x%"}},
      // '%', '_' and the escape character stand for themselves.
      {"1%_\\", {"/a"}, " AND (" + under(2) + ")", {"%1\\%\\_\\\\%", "/a"}},
      // Trailing slashes go; the root keeps matching every absolute path.
      {"", {"/data/a/", "/"}, " AND (" + under(1) + " OR " + under(2) + ")", {"/data/a", ""}},
  };
  for (Case c : cases) {
    for (std::string& folder : c.folders) folder = native_path(folder);
    for (std::string& parameter : c.parameters) parameter = native_path(parameter);
    const FileSearchStatement built = build_file_search(c.query, c.folders);
    EXPECT_EQ(built.parameters, c.parameters) << c.query;
    EXPECT_EQ(built.sql.find("LIKE ?1 ESCAPE '\\'") != std::string::npos, !c.query.empty()) << c.query;
    EXPECT_NE(built.sql.find(c.folder_clause), std::string::npos) << built.sql;
    // The order and the limit close every statement.
    EXPECT_TRUE(built.sql.ends_with("LIMIT 250\n        ")) << built.sql;
  }
}

// A long folder list is grouped in halves: every folder keeps its placeholder, in
// order, and the nesting grows with the logarithm of the list's length.
TEST(FileSearchStatement, GroupsALongFolderListAndPutsTheIdListLast) {
  std::vector<std::string> folders;
  for (int i = 0; i < 1000; ++i) folders.push_back("/f" + std::to_string(i));
  const FileSearchStatement built = build_file_search_among("cat", folders, "[1,2]");
  ASSERT_EQ(built.parameters.size(), 1002u);
  EXPECT_EQ(built.parameters[1], "/f0");
  EXPECT_EQ(built.parameters[1000], "/f999");
  EXPECT_EQ(built.parameters.back(), "[1,2]");
  std::size_t from = 0;
  for (int n = 2; n <= 1001; ++n) {
    const std::size_t at = built.sql.find(under(n), from);
    ASSERT_NE(at, std::string::npos) << n;
    from = at;
  }
  int depth = 0, deepest = 0;
  for (char c : built.sql) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    deepest = std::max(deepest, depth);
  }
  EXPECT_EQ(depth, 0);
  EXPECT_LT(deepest, 20);
  EXPECT_NE(built.sql.find("AND id IN (SELECT value FROM json_each(?1002))"), std::string::npos);
}

}  // namespace shelvora
