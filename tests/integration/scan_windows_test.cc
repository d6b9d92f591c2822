// The Windows walk: names joined with backslashes, Unicode names, the listing's
// sizes and times, paths longer than MAX_PATH, and the verbatim prefix.

#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/jobs/walk.h"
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
  ASSERT_TRUE(CreateDirectoryW(extended_length_path(path).c_str(), nullptr)) << path;
}

void write_file(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(extended_length_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

void set_write_time(const std::string& path, std::int64_t unix_seconds) {
  HANDLE file = CreateFileW(extended_length_path(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  const std::uint64_t ticks = static_cast<std::uint64_t>((unix_seconds + 11'644'473'600LL) * 10'000'000LL);
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

}  // namespace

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
  EXPECT_EQ(sorted(paths_of(entries)),
            sorted({root + "\\top.txt", root + "\\a\\one.jpg", root + "\\Ünïcödé ✓\\naïve.TXT"}));
  for (const FileEntryView e : entries) {
    if (e.filename == "naïve.TXT") {
      EXPECT_EQ(e.extension, "txt");
      EXPECT_EQ(e.size_bytes, 4u);
    } else if (e.filename == "one.jpg") {
      EXPECT_EQ(e.modified_at, 1'000'000'000);
    } else {
      EXPECT_EQ(e.modified_at, 0) << e.filename;
    }
  }
}

TEST(Walk, TakesARootFileOrNothing) {
  Sandbox sandbox;
  const std::string file = utf8_from_path(sandbox.write_file("real/in.txt", "x"));
  const FileList single = collect_files(file);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].filename, "in.txt");
  EXPECT_EQ(single[0].path, file);
  EXPECT_TRUE(collect_files(utf8_from_path(sandbox.dir() / "missing")).empty());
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
  for (int level = 0; level < 12; ++level) {
    folder += "\\a-folder-name-of-some-forty-characters-" + std::to_string(level);
    make_folder(folder);
  }
  ASSERT_GT(folder.size(), std::size_t(MAX_PATH));
  write_file(folder + "\\bottom.txt", "x");
  write_file(folder + "\\removed.txt", "x");
  write_file(root + "\\shallow.txt", "x");

  scan_and_wait(app, path_from_utf8(root));
  EXPECT_EQ(texts_from(app, 1)[0], "Found 3 files");
  ASSERT_TRUE(DeleteFileW(extended_length_path(folder + "\\removed.txt").c_str()));
  scan_and_wait(app, path_from_utf8(root));

  auto db = open_or_die();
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

// A folder written with forward slashes, a closing one too, is walked with
// backslash joins and searched as it was listed.
TEST(ScanJob, AFolderWrittenWithSlashesFindsItsFiles) {
  Sandbox sandbox;
  TestApp app;
  sandbox.write_file("photos/a.png", "1");
  std::string slashed = utf8_from_path(sandbox.dir() / "photos") + "/";
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  scan_and_wait(app, path_from_utf8(slashed));
  const Json hits = Json::parse(app.call("search_files", R"({"query":"a.png"})"));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["path"], slashed + "\\a.png");
}

}  // namespace shelvora
