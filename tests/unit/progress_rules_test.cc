/*
 * Checks two small rules used by the jobs: which part of a file name counts as its extension, and
 * at which items indexing reports progress.
 */
#include <gtest/gtest.h>

#include "app/jobs/scan.h"
#include "app/jobs/walk.h"

namespace shelvora {

TEST(Extension, TakesTheLowerCasedPartAfterTheLastDot) {
  // An empty extension differs from none: "notes." gives "", while the single leading dot of
  // ".gitignore" gives nullopt.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Photo.JPG", "jpg"},     {"archive.tar.GZ", "gz"}, {"notes.", ""},         {".gitignore", std::nullopt},
      {"README", std::nullopt}, {"..hidden", "hidden"},   {"Ünïcode.ÄBC", "äbc"}, {"x.ΣΑΣ", "σας"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(extension_of(name), expected) << name;
}

TEST(IndexProgress, ReportsTheFirstEvery500thAndTheLast) {
  // Collects the 1-based positions that report among n items. With n = 1000 the last item is also
  // a multiple of 500 and is still listed once.
  auto reported = [](std::size_t n) {
    std::vector<std::size_t> out;
    for (std::size_t i = 1; i <= n; ++i) {
      if (reports_indexing_progress(i, n)) out.push_back(i);
    }
    return out;
  };
  EXPECT_EQ(reported(0), (std::vector<std::size_t>{}));
  EXPECT_EQ(reported(1), (std::vector<std::size_t>{1}));
  EXPECT_EQ(reported(1000), (std::vector<std::size_t>{1, 500, 1000}));
  EXPECT_EQ(reported(1001), (std::vector<std::size_t>{1, 500, 1000, 1001}));
}

}  // namespace shelvora
