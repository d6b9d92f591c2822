#include "database/search.h"

#include <gtest/gtest.h>

#include "database/files.h"
#include "database/statement.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/odd_files.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

// A small catalogue that shows the matching rules: names, paths, extensions, a
// sibling folder, '%' and '_' (taken literally) and letter case in folder names.
class SearchCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.emplace(open_or_die());
    const std::pair<const char*, std::int64_t> files[] = {
        {"/data/a/Catalog.PDF", 900}, {"/data/a/cats/x.txt", 800},   {"/data/a/ä.txt", 700},
        {"/data/a/Ä.txt", 700},       {"/data/a/pic.jpg", 600},      {"/data/a/jpgnotes.txt", 500},
        {"/data/a/deleted.txt", 450}, {"/data/ab/sibling.txt", 400}, {"/data/a_b/under.txt", 300},
        {"/data/aXb/wild.txt", 200},  {"/data/A/upper.txt", 100},    {"/data/a/B.txt", 700},
    };
    for (const auto& [path, modified] : files) ASSERT_TRUE(upsert_file(*db_, entry(native_path(path), modified)));
    exec_sql(*db_, "UPDATE files SET deleted = 1 WHERE filename = 'deleted.txt'");
  }

  // The folders are written with '/', as the rows above.
  std::vector<std::string> names(const std::string& query, std::vector<std::string> folders) {
    for (std::string& folder : folders) folder = native_path(folder);
    auto hits = search_files(*db_, query, folders);
    EXPECT_TRUE(hits) << hits.error().text;
    std::vector<std::string> out;
    if (hits) {
      for (const auto& h : *hits) out.push_back(h.filename);
    }
    return out;
  }

  Sandbox sandbox_;
  std::optional<CatalogueConnection> db_;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(SearchCatalogue, MatchesNamePathOrExtensionUnderTheListedFolders) {
  const std::vector<std::string> listed{"/data/a", "/data/a_b"};
  struct Case {
    std::string query;
    std::vector<std::string> folders;
    Names expected;
  };
  const Case cases[] = {
      // Empty text: the newest present files; equal times by name in byte order.
      {"", listed, {"Catalog.PDF", "x.txt", "B.txt", "Ä.txt", "ä.txt", "pic.jpg", "jpgnotes.txt", "under.txt"}},
      {"   ", listed, {"Catalog.PDF", "x.txt", "B.txt", "Ä.txt", "ä.txt", "pic.jpg", "jpgnotes.txt", "under.txt"}},
      {" Cat ", listed, {"Catalog.PDF", "x.txt"}},  // case ignored; "/cats/" in a path
      {"ä", listed, {"Ä.txt", "ä.txt"}},            // for every cased letter
      {"Ä", listed, {"Ä.txt", "ä.txt"}},
      {"jpg", listed, {"pic.jpg", "jpgnotes.txt"}},
      {"_", listed, {"under.txt"}},  // only itself: in the path /data/a_b
      {"%", listed, {}},
      {"deleted", listed, {}},
      // A folder filter is exact: no sibling, no wildcard, no case folding.
      {"sibling", listed, {}},
      {"wild", listed, {}},
      {"upper", listed, {}},
      {"sibling", {"/data/a/", "/data/ab/"}, {"sibling.txt"}},
      {"wild", {"/"}, {"wild.txt"}},
      {"upper", {"/data/A"}, {"upper.txt"}},
      {"", {"/data/a_b"}, {"under.txt"}},  // not /data/aXb
      // No folder listed: nothing.
      {"t", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.query, c.folders), c.expected) << "query '" << c.query << "'";
}

TEST_F(SearchCatalogue, AFolderThatNamesAFileFindsThatFile) {
  EXPECT_EQ(names("", {"/data/a/pic.jpg"}), (Names{"pic.jpg"}));
}

TEST_F(SearchCatalogue, ReturnsTheNewest250) {
  exec_sql(*db_, "BEGIN");
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(upsert_file(*db_, entry(native_path("/bulk/f" + std::to_string(i)), 10000 + i)));
  }
  exec_sql(*db_, "COMMIT");
  auto hits = search_files(*db_, "bulk", {native_path("/bulk")});
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 250u);
  EXPECT_EQ(hits->front().filename, "f299");
  EXPECT_EQ(hits->back().filename, "f50");
}

TEST_F(SearchCatalogue, CarriesThumbnailsInlineAndSkipsMissingOnes) {
  const auto thumb = sandbox_.write_file("thumbs/file_1.jpg", std::string("\xff\xd8\xff", 3));
  exec_sql(*db_, "UPDATE files SET thumbnail_path = '" + thumb.string() + "' WHERE filename = 'pic.jpg'");
  exec_sql(*db_, "UPDATE files SET thumbnail_path = '/no/such/file_2.jpg' WHERE filename = 'Catalog.PDF'");
  auto hits = search_files(*db_, "", {"/data/a"});
  ASSERT_TRUE(hits);
  for (const auto& h : *hits) {
    if (h.filename == "pic.jpg") {
      EXPECT_EQ(h.thumbnail_path, "data:image/jpeg;base64,/9j/");
      EXPECT_EQ(h.extension, "jpg");
      EXPECT_EQ(h.size_bytes, 10);
      EXPECT_EQ(h.modified_at, 600);
      EXPECT_EQ(h.path, "/data/a/pic.jpg");
    } else {
      EXPECT_EQ(h.thumbnail_path, std::nullopt) << h.filename;
    }
  }
  // The stored path of the missing thumbnail is left as it was.
  EXPECT_EQ(column_texts(*db_, "SELECT thumbnail_path FROM files WHERE filename = 'Catalog.PDF'"),
            (Names{"/no/such/file_2.jpg"}));
}

// The stored thumbnail path is read with plain system calls: a folder there used to
// end the process with an exception, a pipe to hang the search for ever.
TEST_F(SearchCatalogue, AThumbnailThatIsNoRegularFileOrTooLargeGivesNothing) {
  constexpr std::size_t kBound = 1 << 20;
  const auto folder = sandbox_.dir() / "thumbs" / "folder.jpg";
  std::filesystem::create_directories(folder);
  const auto pipe = sandbox_.dir() / "thumbs" / "pipe.jpg";
  make_non_regular_file(pipe);
  const std::string at_bound = sandbox_.write_file("thumbs/at-bound.jpg", std::string(kBound, 'x')).string();
  const std::pair<std::string, bool> cases[] = {
      {folder.string(), false},
      {pipe.string(), false},
      {sandbox_.write_file("thumbs/over.jpg", std::string(kBound + 1, 'x')).string(), false},
      {at_bound, true},
      {at_bound + std::string("\0/x", 3), false},  // names no file, though the part before the NUL does
  };
  for (const auto& [path, sent] : cases) {
    auto set = Statement::prepare(*db_, "UPDATE files SET thumbnail_path = ?1 WHERE filename = 'pic.jpg'");
    ASSERT_TRUE(set && set->bind_all({path}) && set->execute());
    auto hits = search_files(*db_, "pic.jpg", {native_path("/data/a")});
    ASSERT_TRUE(hits && hits->size() == 1u) << path;
    EXPECT_EQ(hits->front().thumbnail_path.has_value(), sent) << path;
  }
}

TEST_F(SearchCatalogue, FailsWholeOnABadRowOrAnOverlongPattern) {
  exec_sql(*db_, "INSERT INTO files (path, filename, modified_at) VALUES ('" + native_path("/data/a/nosize") +
                     "', 'nosize', 1)");
  const std::vector<std::string> listed = {native_path("/data/a")};
  auto hits = search_files(*db_, "", listed);
  ASSERT_FALSE(hits);
  EXPECT_EQ(hits.error().text, "Invalid column type Null at index: 3, name: size_bytes");

  // The limit is on the pattern, where each '%', '_' and '\\' takes two bytes.
  auto too_long = search_files(*db_, std::string(50001, 'x'), listed);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text, "LIKE or GLOB pattern too complex");
  auto escaped_too_long = search_files(*db_, std::string(25000, '%'), listed);
  ASSERT_FALSE(escaped_too_long);
  EXPECT_EQ(escaped_too_long.error().text, "LIKE or GLOB pattern too complex");
}

// Entries of present archives under the listed folders alone, their paths matched as
// file names are.
TEST_F(SearchCatalogue, ArchiveSearchMatchesEntryPathsInOrder) {
  const std::vector<std::string> listed = {native_path("/data/a")};
  auto none = search_archives(*db_, "", listed);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto add_entry = [&](const std::string& archive, const std::string& entry) {
    exec_sql(*db_, "INSERT INTO archive_entries (archive_file_id, entry_path) SELECT id, '" + entry +
                       "' FROM files WHERE filename = '" + archive + "'");
  };
  add_entry("pic.jpg", "Docs/Readme.md");
  add_entry("pic.jpg", "docs/a.txt");
  add_entry("pic.jpg", "Ärger/100% done.txt");
  add_entry("pic.jpg", "future2100.txt");
  add_entry("deleted.txt", "docs/gone.txt");    // its archive flagged deleted
  add_entry("sibling.txt", "docs/beside.txt");  // under /data/ab, not /data/a
  auto entries = [&](const std::string& query, const std::vector<std::string>& folders) {
    auto hits = search_archives(*db_, query, folders);
    EXPECT_TRUE(hits) << hits.error().text;
    Names out;
    if (hits) {
      for (const auto& h : *hits) out.push_back(h.entry_path);
    }
    return out;
  };
  EXPECT_EQ(entries(" DOCS ", listed), (Names{"Docs/Readme.md", "docs/a.txt"}));
  EXPECT_EQ(entries("ärger", listed), (Names{"Ärger/100% done.txt"}));
  EXPECT_EQ(entries("100%", listed), (Names{"Ärger/100% done.txt"}));
  EXPECT_EQ(entries("docs", {native_path("/data/a"), native_path("/data/ab")}),
            (Names{"Docs/Readme.md", "docs/a.txt", "docs/beside.txt"}));
  EXPECT_EQ(entries("docs", {}), Names{});
  auto hits = search_archives(*db_, "readme", listed);
  ASSERT_TRUE(hits && hits->size() == 1u);
  EXPECT_EQ((*hits)[0].archive_path, native_path("/data/a/pic.jpg"));
}

}  // namespace shelvora
