#include "database/file_list.h"

#include <gtest/gtest.h>

namespace shelvora {

// The list packs texts it can find inside others; every entry must read back whole,
// across the ends of its storage blocks too.
TEST(FileList, ReadsBackEveryEntryAsAdded) {
  const std::vector<FileEntry> shapes = {
      {"/a/Photo.JPG", "Photo.JPG", "jpg", 5, 100},  // extension lowered: stored apart
      {"/a/notes.txt", "notes.txt", "txt", 0, -1},   // both found at the end of the path
      {"/a/notes.", "notes.", "", 1, 0},             // empty extension
      {"/a/.gitignore", ".gitignore", std::nullopt, 2, 3},
      {"/a/b", "other", "x", 3, 4},  // a filename that is not the end of the path
      {"", "", std::nullopt, 0, 0},
  };
  std::vector<FileEntry> entries;
  for (int i = 0; i < 20000; ++i) {
    FileEntry e = shapes[static_cast<std::size_t>(i) % shapes.size()];
    if (i % 3 == 0) e.path += std::to_string(i);
    e.size_bytes += static_cast<std::uint64_t>(i);
    entries.push_back(e);
    if (i == 9000) {  // longer than a block
      const std::string name = std::string(300000, 'n') + ".bin";
      entries.push_back({"/long/" + name, name, "bin", 7, 8});
    }
  }
  const FileList list(entries);
  ASSERT_EQ(list.size(), entries.size());
  std::size_t i = 0;
  for (const FileEntryView view : list) {
    const FileEntry back = view.to_entry();
    const FileEntry& e = entries[i++];
    ASSERT_EQ(back.path, e.path);
    ASSERT_EQ(back.filename, e.filename);
    ASSERT_EQ(back.extension, e.extension);
    ASSERT_EQ(back.size_bytes, e.size_bytes);
    ASSERT_EQ(back.modified_at, e.modified_at);
  }
}

}  // namespace shelvora
