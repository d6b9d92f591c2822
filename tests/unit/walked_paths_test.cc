#include "database/walked_paths.h"

#include <random>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

namespace shelvora {

// The table must answer as a plain map of path to first entry does, for paths that
// are walked, listed twice, or absent (prefixes and extensions of walked ones).
TEST(WalkedPaths, FindsWhatAPlainMapFinds) {
  std::mt19937 random(11);
  for (const std::size_t size : {0u, 1u, 7u, 5000u}) {
    std::vector<FileEntry> entries;
    std::unordered_map<std::string, std::size_t> expected;
    for (std::size_t i = 0; i < size; ++i) {
      std::string path = "/d" + std::to_string(random() % 50) + "/f" + std::to_string(random() % (size + 1));
      expected.emplace(path, i);
      entries.push_back({path, "f", std::nullopt, 0, 0});
    }
    const FileList list(entries);
    const WalkedPaths walked(list);
    for (const auto& [path, entry] : expected) ASSERT_EQ(walked.find(path), entry) << path;
    for (const FileEntry& e : entries) {
      for (const std::string& other : {e.path + "x", e.path.substr(0, e.path.size() - 1), std::string()}) {
        const auto hit = expected.find(other);
        ASSERT_EQ(walked.find(other), hit == expected.end() ? std::nullopt : std::optional(hit->second)) << other;
      }
    }
  }
}

}  // namespace shelvora
