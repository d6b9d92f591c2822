// Names the system's path normalisation would change: device names (CON, aux,
// COM1.d, nul.folder, aux.jpg) and names ending in a dot or a space. Windows' own
// programs cannot make them; \\?\ paths can, and the catalogue must take them as
// they are: walked, looked up again by the sweep, and made into thumbnails.

#include <windows.h>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "base/wide_text_windows.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/integration/scan_helpers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace {

// The \\?\ form made here by hand, so the test does not lean on the code it tests.
// The sandbox's paths are absolute and use backslashes.
std::wstring verbatim(const std::string& path) { return LR"(\\?\)" + wide_from_utf8(path); }

void make_folder(const std::string& path) {
  ASSERT_TRUE(CreateDirectoryW(verbatim(path).c_str(), nullptr)) << path;
}

void write_file(const std::string& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(verbatim(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// Removes the tree through \\?\ paths, which the sandbox's own removal does not use.
void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(folder + L"\\" + name);
      } else {
        DeleteFileW((folder + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// A folder of odd names, removed when the test ends.
struct OddTree {
  std::string root;
  explicit OddTree(std::string path) : root(std::move(path)) {}
  ~OddTree() { remove_tree(verbatim(root)); }
};

const char* const kOddFolders[] = {"CON", "aux", "COM1.d", "nul.folder", "ends in a dot.", "ends in a space "};
// Beside the folders, so named apart from them.
const char* const kOddFiles[] = {"aux.jpg", "nul.jpg", "CON.jpg", "file ending in a dot.", "file ending in a space "};

}  // namespace

TEST(ScanJob, WalksAndKeepsFoldersAndFilesWithDeviceNamesOrAClosingDotOrSpace) {
  Sandbox sandbox;
  TestApp app;
  const OddTree tree(utf8_from_path(sandbox.dir() / "odd"));
  make_folder(tree.root);
  std::vector<std::string> expected;
  for (const char* folder : kOddFolders) {
    make_folder(tree.root + "\\" + folder);
    expected.push_back(tree.root + "\\" + folder + "\\inside.txt");
    write_file(expected.back(), "x");
  }
  for (const char* file : kOddFiles) {
    expected.push_back(tree.root + "\\" + file);
    write_file(expected.back(), "x");
  }

  scan_and_wait(app, path_from_utf8(tree.root));
  EXPECT_EQ(texts_from(app, 1)[0], "Found 11 files");
  // The rescan's sweep looks every row up again: none is taken for gone.
  scan_and_wait(app, path_from_utf8(tree.root));
  auto db = open_or_die();
  EXPECT_EQ(sorted(column_texts(db, "SELECT path FROM files WHERE deleted = 0")), sorted(expected));
  EXPECT_EQ(single_int(db, "SELECT COUNT(*) FROM files WHERE deleted != 0"), 0);
}

// Each picture is read and its thumbnail written and recorded, not read from a
// device and counted made.
TEST(ThumbnailJob, MakesThumbnailsOfPicturesWithDeviceNames) {
  Sandbox sandbox;
  TestApp app;
  const OddTree tree(utf8_from_path(sandbox.dir() / "odd"));
  const auto sample = sandbox.dir() / "sample.jpg";
  write_jpeg(sample, solid_picture(32, 24, {200, 100, 50}));
  const std::string jpeg = read_bytes(sample);
  make_folder(tree.root);
  make_folder(tree.root + "\\CON");
  for (const char* picture : {"aux.jpg", "nul.jpg", "CON.jpg", "CON\\COM1.jpg"}) {
    write_file(tree.root + "\\" + picture, jpeg);
  }

  scan_and_wait(app, path_from_utf8(tree.root));
  const std::size_t from = app.sink->events().size();
  ASSERT_EQ(app.call("generate_image_thumbnails"), "null");
  ASSERT_TRUE(app.sink->wait_for_status("thumbnail-status", false, from + 1));

  auto db = open_or_die();
  EXPECT_EQ(sorted(column_texts(db, "SELECT filename || ' ' || thumbnail_failed || ' ' || "
                                    "(thumbnail_path IS NOT NULL) FROM files")),
            sorted({"aux.jpg 0 1", "nul.jpg 0 1", "CON.jpg 0 1", "COM1.jpg 0 1"}));
  for (const std::string& thumbnail : column_texts(db, "SELECT thumbnail_path FROM files")) {
    EXPECT_EQ(read_bytes(path_from_utf8(thumbnail)).substr(0, 2), "\xFF\xD8") << thumbnail;
  }
}

}  // namespace shelvora
