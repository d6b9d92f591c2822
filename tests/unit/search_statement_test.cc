#include "database/search_statement.h"

#include <gtest/gtest.h>

namespace shelvora {

namespace {

// The folder condition as the builder writes it for placeholder n.
std::string under(int n) {
  const std::string p = "?" + std::to_string(n);
  return "(+path = " + p + " OR (+path > " + p + " || '/' AND +path < " + p + " || '0'))";
}

}  // namespace

TEST(FileSearchStatement, NumbersFolderPlaceholdersAfterTheNameParameter) {
  struct Case {
    std::string query;
    std::vector<std::string> folders;
    std::string folder_clause;  // empty: none expected
    std::vector<std::string> parameters;
  };
  const Case cases[] = {
      {"cat", {"/photos", "/scans"}, " AND (" + under(2) + " OR " + under(3) + ")", {"%cat%", "/photos", "/scans"}},
      {"", {"/photos", "/scans"}, " AND (" + under(1) + " OR " + under(2) + ")", {"/photos", "/scans"}},
      {"", {}, "", {}},
      {"x", {}, "", {"%x%"}},
      // Trailing slashes go; the root keeps matching every absolute path.
      {"", {"/data/a/", "/"}, " AND (" + under(1) + " OR " + under(2) + ")", {"/data/a", ""}},
  };
  for (const Case& c : cases) {
    const FileSearchStatement built = build_file_search(c.query, c.folders);
    EXPECT_EQ(built.parameters, c.parameters) << c.query;
    EXPECT_EQ(built.sql.find("LIKE ?1") != std::string::npos, !c.query.empty()) << c.query;
    if (c.folder_clause.empty()) {
      EXPECT_EQ(built.sql.find("+path"), std::string::npos);
    } else {
      EXPECT_NE(built.sql.find(c.folder_clause), std::string::npos) << built.sql;
    }
    // The order and the limit close every statement.
    EXPECT_TRUE(built.sql.ends_with("LIMIT 250\n        ")) << built.sql;
  }
}

}  // namespace shelvora
