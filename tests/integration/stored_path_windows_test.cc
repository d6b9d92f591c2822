#include <gtest/gtest.h>

#include "database/files.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

// The verbatim prefix is dropped on storing: both forms of a path are one file, and
// the row keeps the plain form.
TEST(StoredPath, AVerbatimPathLandsInThePlainPathsRow) {
  Sandbox sandbox;
  auto db = open_or_die();
  ASSERT_TRUE(upsert_file(db, entry(R"(C:\Photos\a.JPG)", 200, 5)));
  ASSERT_TRUE(upsert_file(db, entry(R"(\\?\C:\Photos\a.JPG)", 300, 5)));
  EXPECT_EQ(column_texts(db, "SELECT path || ' ' || modified_at FROM files"),
            (std::vector<std::string>{R"(C:\Photos\a.JPG 300)"}));
}

}  // namespace shelvora
