#include <gtest/gtest.h>

#include "database/files.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

// Paths are stored exactly: "\\?\" is part of a name on Linux, so this is another file.
TEST(StoredPath, AVerbatimMarkerMakesAnotherFile) {
  Sandbox sandbox;
  auto db = open_or_die();
  ASSERT_TRUE(upsert_file(db, entry("/p/a.JPG", 200, 5)));
  ASSERT_TRUE(upsert_file(db, entry(R"(\\?\/p/a.JPG)", 200, 5)));
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files"), 2);
}

}  // namespace shelvora
