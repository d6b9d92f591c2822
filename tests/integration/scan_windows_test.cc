// The Windows walk: names joined with backslashes, Unicode names, the listing's
// sizes and times, paths longer than MAX_PATH, and one spelling for each folder.

#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/jobs/walk.h"
#include "base/canonical_folder.h"
#include "base/path_text.h"
#include "base/wide_text_windows.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/integration/scan_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace {

// Files and folders made through the extended-length form, so any length works.
void make_folder(const std::string& path) {
  // CreateDirectoryW makes a single level and fails if the folder already exists, so callers make
  // each parent first. The ASSERT ends only this helper: the calling test runs on after a failure.
  ASSERT_TRUE(CreateDirectoryW(extended_length_path(path).c_str(), nullptr)) << path;
}

// CREATE_ALWAYS replaces a file that is already there. The share mode of 0 keeps others from
// opening the file while this handle is open, so it is closed before any scan starts.
void write_file(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(extended_length_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// Sets only the last write time of a file that must already exist. FILE_WRITE_ATTRIBUTES is the
// one right SetFileTime needs, so the contents are never opened for writing.
void set_write_time(const std::string& path, std::int64_t unix_seconds) {
  HANDLE file = CreateFileW(extended_length_path(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  // FILETIME counts 100 ns steps from 1601, and 11,644,473,600 seconds lie between that and 1970.
  // The offset is added while the value is still signed, so times before 1970 work: -86,400 gives
  // 11,644,387,200 seconds, or 116,443,872,000,000,000 ticks.
  const std::uint64_t ticks = static_cast<std::uint64_t>((unix_seconds + 11'644'473'600LL) * 10'000'000LL);
  // FILETIME holds the low half first. The first cast keeps the lower 32 bits, the shift brings
  // down the upper ones.
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The null pointers leave the creation and access times as they are.
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

}  // namespace

// Builds a small tree, walks it once with collect_files and checks the paths first, then the
// fields of single entries by filename.
TEST(Walk, JoinsNamesWithBackslashesAndTakesSizesAndTimesFromTheListing) {
  Sandbox sandbox;
  const std::string root = utf8_from_path(sandbox.dir() / "tree");
  make_folder(root);
  make_folder(root + "\\a");
  make_folder(root + "\\empty");
  make_folder(root + "\\Ünïcödé ✓");
  write_file(root + "\\top.txt", "1");
  write_file(root + "\\a\\one.jpg", "22");
  write_file(root + "\\Ünïcödé ✓\\naïve.TXT", "4444");
  set_write_time(root + "\\a\\one.jpg", 1'000'000'000);
  set_write_time(root + "\\top.txt", -86'400);  // before 1970

  const FileList entries = collect_files(root);
  // Both sides are sorted, so the test does not depend on the order of the walk. The folder named
  // empty must add no entry, since only files are listed.
  EXPECT_EQ(sorted(paths_of(entries)),
            sorted({root + "\\top.txt", root + "\\a\\one.jpg", root + "\\Ünïcödé ✓\\naïve.TXT"}));
  for (const FileEntryView e : entries) {
    if (e.filename == "naïve.TXT") {
      // The extension is lowered and has no dot, while the filename keeps its capitals: naïve.TXT
      // gives txt.
      EXPECT_EQ(e.extension, "txt");
      EXPECT_EQ(e.size_bytes, 4u);
    } else if (e.filename == "one.jpg") {
      EXPECT_EQ(e.modified_at, 1'000'000'000);
    } else {
      // Only top.txt comes here. It was set to -86,400, and a time before 1970 is expected as 0,
      // not as a negative number.
      EXPECT_EQ(e.modified_at, 0) << e.filename;
    }
  }
}

// A root that is itself a file gives one entry with the path as passed in. A root that cannot be
// found gives an empty list rather than an error.
TEST(Walk, TakesARootFileOrNothing) {
  Sandbox sandbox;
  const std::string file = utf8_from_path(sandbox.write_file("real/in.txt", "x"));
  const FileList single = collect_files(file);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].filename, "in.txt");
  EXPECT_EQ(single[0].path, file);
  EXPECT_TRUE(collect_files(utf8_from_path(sandbox.dir() / "missing")).empty());
  // The length 5 is needed because the string would otherwise end at its leading NUL. The path
  // must not be cut at that NUL, or the walk would find the real in.txt.
  EXPECT_TRUE(collect_files(file + std::string("\0junk", 5)).empty());
}

// Every folder and file is reached by its extended-length path, so the walk and the
// sweep go past MAX_PATH and agree.
TEST(ScanJob, WalksAndSweepsATreeLongerThanMaxPath) {
  Sandbox sandbox;
  TestApp app;
  std::string folder = utf8_from_path(sandbox.dir() / "deep");
  const std::string root = folder;
  make_folder(folder);
  // Each level adds a separator and a name of 40 or 41 characters, 494 in all over the twelve
  // levels, which is well past the 260 of MAX_PATH. A level must exist before the next is made
  // inside it.
  for (int level = 0; level < 12; ++level) {
    folder += "\\a-folder-name-of-some-forty-characters-" + std::to_string(level);
    make_folder(folder);
  }
  // Guards the test itself: with a shorter path the rest would pass without touching the long path
  // handling.
  ASSERT_GT(folder.size(), std::size_t(MAX_PATH));
  write_file(folder + "\\bottom.txt", "x");
  write_file(folder + "\\removed.txt", "x");
  write_file(root + "\\shallow.txt", "x");

  scan_and_wait(app, path_from_utf8(root));
  // Starts at the second progress text, because the first one names the folder being scanned.
  EXPECT_EQ(texts_from(app, 1)[0], "Found 3 files");
  // Removed between the two scans, so the second one has a catalogued row whose file is gone.
  ASSERT_TRUE(DeleteFileW(extended_length_path(folder + "\\removed.txt").c_str()));
  scan_and_wait(app, path_from_utf8(root));

  auto db = open_or_die();
  // The sweep marks a missing file with deleted = 1 and keeps its row. The two files still on disk
  // must stay at 0: a sweep that could not reach the long path would mark bottom.txt too.
  EXPECT_EQ(column_texts(db, "SELECT deleted || ' ' || path FROM files ORDER BY filename"),
            (std::vector<std::string>{"0 " + folder + "\\bottom.txt", "1 " + folder + "\\removed.txt",
                                      "0 " + root + "\\shallow.txt"}));
}

// A folder given in its verbatim form is stored, listed and walked without the prefix.
TEST(ScanJob, StoresPathsWithoutTheVerbatimPrefix) {
  Sandbox sandbox;
  TestApp app;
  const std::string root = utf8_from_path(sandbox.dir() / "photos");
  sandbox.write_file("photos/a.png", "1");
  scan_and_wait(app, path_from_utf8(R"(\\?\)" + root));
  EXPECT_EQ(app.call("get_folders"), Json::array({{{"id", 1}, {"path", root}}}).dump());
  auto db = open_or_die();
  EXPECT_EQ(column_texts(db, "SELECT path FROM files"), (std::vector<std::string>{root + "\\a.png"}));
}

// One folder written nine ways is one folder: listed once, in the case the file system
// gives, its files catalogued once and found once by the search.
TEST(ScanJob, OneFolderWrittenManyWaysIsCataloguedOnce) {
  Sandbox sandbox;
  TestApp app;
  // Two of the names contain file1, one at the top and one in sub, which gives the search at the
  // end its count of 2.
  for (const char* name : {"file1.txt", "file2.txt", "file3.txt", "sub/file1.jpg", "sub/file4.txt", "sub/file5.txt"}) {
    sandbox.write_file(fs::path("Photos") / name, "x");
  }
  const std::string root = utf8_from_path(sandbox.dir() / "Photos");
  const std::string parent = utf8_from_path(sandbox.dir());
  std::string slashed = root;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string lower = root, upper = root;
  // The cast to unsigned char is required: std::tolower and std::toupper are undefined for
  // negative values, which the bytes of a non-ASCII path can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string spellings[] = {root,
                                   lower,
                                   upper,
                                   slashed,
                                   slashed + "/",
                                   root + "\\",
                                   root + "\\\\",
                                   parent + "\\.\\Photos",
                                   parent + "\\elsewhere\\..\\Photos\\"};
  for (const std::string& spelling : spellings) {
    scan_and_wait(app, path_from_utf8(spelling));
    // Checked after every scan, so a spelling that fails is named at once instead of showing up as
    // a wrong catalogue later.
    ASSERT_EQ(app.sink->progress_texts().back(), "Scan complete") << spelling;
  }
  EXPECT_EQ(app.call("get_folders"), Json::array({{{"id", 1}, {"path", root}}}).dump());
  auto db = open_or_die();
  // The zeros matter as much as the paths: a scan under one spelling must not sweep the rows
  // stored by an earlier one.
  EXPECT_EQ(column_texts(db, "SELECT deleted || ' ' || path FROM files ORDER BY path"),
            (std::vector<std::string>{"0 " + root + "\\file1.txt", "0 " + root + "\\file2.txt",
                                      "0 " + root + "\\file3.txt", "0 " + root + "\\sub\\file1.jpg",
                                      "0 " + root + "\\sub\\file4.txt", "0 " + root + "\\sub\\file5.txt"}));
  // A second copy of the rows under another spelling would raise this above 2.
  EXPECT_EQ(Json::parse(app.call("search_files", R"({"query":"file1"})")).size(), 2u);
}

// A folder listed in another spelling by an older version still filters the search to
// its files; its next scan lists it in the one spelling, under the same id, and the
// search finds each file once.
TEST(ScanJob, AFolderListedInAnotherSpellingKeepsWorking) {
  Sandbox sandbox;
  TestApp app;
  sandbox.write_file("Photos/file1.txt", "x");
  sandbox.write_file("Photos/file2.txt", "x");
  const std::string root = utf8_from_path(sandbox.dir() / "Photos");
  std::string old_spelling = root + "/";
  // Turns a path such as C:\T\Photos/ into c:/t/photos/, so it differs from root in case,
  // separators and the trailing slash.
  for (char& c : old_spelling) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  {
    // As an older version left them: the folder as given, names joined with '\'.
    auto db = open_or_die();
    exec_sql(db, "INSERT INTO folders (path) VALUES ('" + old_spelling + "')");
    for (const std::string name : {"file1.txt", "file2.txt"}) {
      // The old folder already ends in a slash, so the stored paths have both separators in a row,
      // as in c:/t/photos/\file1.txt.
      exec_sql(db,
               "INSERT INTO files (path, filename, extension, size_bytes, modified_at, indexed_at, deleted)"
               " VALUES ('" +
                   old_spelling + "\\" + name + "', '" + name + "', 'txt', 1, 0, 0, 0)");
    }
  }
  // Runs before any scan, so the hits come from the old rows alone.
  EXPECT_EQ(Json::parse(app.call("search_files", R"({"query":"file"})")).size(), 2u);
  scan_and_wait(app, path_from_utf8(old_spelling));
  EXPECT_EQ(app.call("get_folders"), Json::array({{{"id", 1}, {"path", root}}}).dump());
  const Json hits = Json::parse(app.call("search_files", R"({"query":"file"})"));
  // Rows left present under the old spelling beside the newly scanned ones would make four hits.
  ASSERT_EQ(hits.size(), 2u) << hits.dump();
  for (const Json& hit : hits) EXPECT_TRUE(hit["path"].get<std::string>().starts_with(root + "\\")) << hit.dump();
}

// The device forms of a folder: stored as its drive path, so a rescan compares like
// with like and finds every file unchanged.
TEST(ScanJob, AFolderGivenAsADevicePathScansAndRescans) {
  Sandbox sandbox;
  TestApp app;
  sandbox.write_file("Photos/a.png", "1");
  sandbox.write_file("Photos/sub/b.png", "2");
  const std::string root = utf8_from_path(sandbox.dir() / "Photos");
  // The first spelling comes twice on purpose: the second pass is a plain rescan, and the third
  // rescans the same folder through the other device prefix.
  for (const std::string& spelling : {R"(\\?\)" + root, R"(\\?\)" + root, R"(\\.\)" + root}) {
    // The sink keeps the texts of all scans, so the count taken here marks where this scan's own
    // begin.
    const std::size_t from = app.sink->progress_texts().size();
    scan_and_wait(app, path_from_utf8(spelling));
    const std::vector<std::string> texts = texts_from(app, from);
    ASSERT_GE(texts.size(), 3u) << spelling;
    EXPECT_EQ(texts[0], "Scanning " + root) << spelling;
    EXPECT_EQ(texts[1], "Found 2 files") << spelling;
    EXPECT_EQ(texts.back(), "Scan complete") << spelling;
  }
  EXPECT_EQ(app.call("get_folders"), Json::array({{{"id", 1}, {"path", root}}}).dump());
  auto db = open_or_die();
  EXPECT_EQ(column_texts(db, "SELECT deleted || ' ' || path FROM files ORDER BY path"),
            (std::vector<std::string>{"0 " + root + "\\a.png", "0 " + root + "\\sub\\b.png"}));
}

// How each written form of a folder that need not exist is brought to one spelling.
TEST(CanonicalFolder, BringsEachFormToOneSpelling) {
  const struct {
    std::string given, expected;
  } cases[] = {
      {R"(c:\)", R"(C:\)"},
      {R"(c:/)", R"(C:\)"},
      {R"(\\?\c:\)", R"(C:\)"},
      {R"(\\.\C:\no-such-folder\x\)", R"(C:\no-such-folder\x)"},
      {R"(C:\no-such-folder\a\..\b\\)", R"(C:\no-such-folder\b)"},
      {R"(C:/no-such-folder/./b/)", R"(C:\no-such-folder\b)"},
      {R"(\\?\UNC\server\share\x)", R"(\\server\share\x)"},
      {R"(\\?\unc\server\share\x\)", R"(\\server\share\x)"},
      {R"(\\.\UNC\server\share)", R"(\\server\share)"},
      {R"(//server/share/x/)", R"(\\server\share\x)"},
  };
  for (const auto& c : cases) {
    const auto canonical = canonical_folder(c.given);
    ASSERT_TRUE(canonical) << c.given;
    EXPECT_EQ(*canonical, c.expected) << c.given;
  }
  // A volume path has neither a drive letter nor a share to be rewritten to, so it is refused, and
  // the error quotes it exactly as given.
  const auto volume = canonical_folder(R"(\\?\Volume{00000000-0000-0000-0000-000000000000}\x)");
  ASSERT_FALSE(volume);
  EXPECT_EQ(volume.error().text,
            R"(this device path has no drive or share path: \\?\Volume{00000000-0000-0000-0000-000000000000}\x)"
            R"( (give the folder as C:\... or \\server\share\...))");
}

}  // namespace shelvora
