// The search index on its own: the rows it is given, the ids it finds, in the
// search's order and under a folder filter, and its file as the next start reads it.
// That it answers as the statement does on whole catalogues is search_equality_test's.

#include "database/search_index/file_search_index.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/search_index/file_search_index_file.h"
#include "tests/support/native_path.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

struct TestRow {
  std::int64_t id;
  std::string path, filename;
  std::optional<std::string> extension;
  std::int64_t modified_at;
};

// Newest first, then filename in byte order: 6, 3, 4, then 5 ("Cat.JPG"), 1, 2, then
// 8 ("Über.pdf"), 9 ("İx.txt").
FileSearchIndex small_index() {
  const std::vector<TestRow> rows = {
      {1, native_path("/data/a/photos/beach.jpg"), "beach.jpg", "jpg", 5},
      {2, native_path("/data/a/photos/2024/dune.png"), "dune.png", "png", 5},
      {3, native_path("/data/ab/notes.txt"), "notes.txt", "txt", 7},
      {4, native_path("/data/a/odd"), "written elsewhere", std::nullopt, 6},  // the name is not the path's tail
      {5, native_path("/data/a_b/Cat.JPG"), "Cat.JPG", "jpg", 5},
      {6, native_path("/other/x"), "x", std::nullopt, 9},
      // Lowering changes more than ASCII letters: "ärger/über.pdf"; "οδος/i\u0307x.txt"
      // (the sigma before a separator ends its word).
      {8, native_path("/data/ÄRGER/Über.pdf"), "Über.pdf", "pdf", 1},
      {9, native_path("/data/ΟΔΟΣ/İx.txt"), "İx.txt", "TXT", 1},
  };
  FileSearchIndex::Builder builder;
  for (const TestRow& row : rows) {
    builder.add(IndexedRow{row.id, row.path, row.filename,
                           row.extension ? std::optional<std::string_view>(*row.extension) : std::nullopt,
                           row.modified_at});
  }
  builder.set_aside(7);
  return builder.finish();
}

}  // namespace

TEST(FileSearchIndex, FindsInTheSearchOrderUnderTheFolderFilter) {
  const FileSearchIndex index = small_index();
  EXPECT_EQ(index.row_count(), 8u);
  EXPECT_EQ(index.set_aside(), std::vector<std::int64_t>{7});
  struct Case {
    std::string query;  // prepared: trimmed, lowered for a search
    std::vector<std::string> folders;
    std::vector<std::int64_t> ids;
  };
  const std::vector<Case> cases = {
      {"", {"/"}, {6, 3, 4, 5, 1, 2, 8, 9}},
      {"", {}, {}},                       // no folder listed
      {"x", {}, {}},                      // no folder listed
      {"%", {"/"}, {}},                   // only itself
      {"_", {"/"}, {5}},                  // only itself: in /data/a_b
      {"", {"/data/a"}, {4, 1, 2}},       // not /data/ab nor /data/a_b
      {"", {"/data/a/"}, {4, 1, 2}},      // a trailing separator is ignored
      {"", {"/data/ab/notes.txt"}, {3}},  // a listed path naming a file
      {"", {"/data/a/photos", "/other"}, {6, 1, 2}},
      {"jpg", {"/"}, {5, 1}},  // the extension, in any case
      {"cat", {"/"}, {5}},
      {"elsewhere", {"/"}, {4}},  // a name that is not the path's tail
      {"a/p", {"/"}, {1, 2}},     // across a separator
      {"2024/d", {"/"}, {2}},
      {"s/b", {"/"}, {1}},
      {"zzz", {"/"}, {}},
      {"jpg", {"/other"}, {}},
      {"über", {"/"}, {8}},  // a folder or a name with capitals beyond ASCII
      {"ärger", {"/"}, {8}},
      {"r/ü", {"/"}, {8}},
      {"ärger/über.p", {"/"}, {8}},
      {"οδοσ", {"/"}, {9}},
      {"δοσ/i\xCC\x87x", {"/"}, {9}},
      {"i\xCC\x87", {"/"}, {9}},
      {"ix", {"/"}, {}},  // İ lowers to two characters
      {"txt", {"/data/ΟΔΟΣ"}, {9}},
      {"txt", {"/data/οδος"}, {}},  // folders compare as stored
  };
  for (const Case& c : cases) {
    std::vector<std::string> folders;
    for (const std::string& folder : c.folders) folders.push_back(native_path(folder));
    EXPECT_EQ(index.find(native_path(c.query), index.filter(folders), 250), c.ids)
        << "'" << c.query << "' under " << c.folders.size() << " folders";
  }
  EXPECT_EQ(index.find("", index.filter({native_path("/")}), 2), (std::vector<std::int64_t>{6, 3}))
      << "stops at the limit";
}

// Extension ids take one byte while fewer than 256 extensions are held, two beyond;
// either way a search and the kept file find each row's own.
TEST(FileSearchIndex, FindsExtensionsBeyondTheFirst255) {
  for (const int extensions : {200, 300}) {
    FileSearchIndex::Builder builder;
    std::vector<std::string> paths, names, texts;
    for (int i = 0; i < extensions; ++i) {
      texts.push_back("E" + std::to_string(i));
      names.push_back("f" + std::to_string(i) + "." + texts.back());
      paths.push_back(native_path("/data/") + names.back());
    }
    for (int i = 0; i < extensions; ++i) {
      builder.add(IndexedRow{i + 1, paths[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(i)],
                             std::string_view(texts[static_cast<std::size_t>(i)]), extensions - i});
    }
    const FileSearchIndex index = builder.finish();
    Sandbox sandbox;
    const std::filesystem::path file = sandbox.dir() / "cache" / "file_search_index";
    ASSERT_TRUE(write_kept_index(file, index));
    std::ifstream in(file, std::ios::binary);
    const auto read_back =
        decode_file_search_index(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(read_back) << extensions;
    for (const FileSearchIndex* searched : {&index, &*read_back}) {
      const auto all = searched->filter({native_path("/data")});
      EXPECT_EQ(searched->find("e199", all, 250), std::vector<std::int64_t>{200}) << extensions;
      EXPECT_EQ(searched->find(".e" + std::to_string(extensions - 1), all, 250), std::vector<std::int64_t>{extensions})
          << extensions;
    }
  }
}

TEST(FileSearchIndex, LeavesToSqliteTheTextsItReadsDifferently) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"photos", true},
      {"\xEF\xBF\xBD", true},           // U+FFFD
      {std::string("a\0b", 3), false},  // a NUL
      {"\xEF\xBF\xBE", false},          // U+FFFE
      {"x\xEF\xBF\xBF", false},         // U+FFFF
  };
  for (const auto& [text, served] : cases) EXPECT_EQ(FileSearchIndex::serves(text), served) << text.size() << " bytes";
}

// The kept file: its header places every section one after another up to the file's
// end, and the index read back finds what the one written finds. Bytes of any other
// layout (an older version among them) give no index, so the index is built anew.
TEST(FileSearchIndex, KeptFileIsItsHeaderThenEverySectionWhereTheHeaderPlacesIt) {
  Sandbox sandbox;
  const FileSearchIndex index = small_index();
  const std::filesystem::path file = sandbox.dir() / "cache" / "file_search_index";
  const auto kept = write_kept_index(file, index);
  ASSERT_TRUE(kept);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kept->bytes);

  KeptIndexHeader header;
  ASSERT_GE(bytes.size(), sizeof header);
  std::memcpy(&header, bytes.data(), sizeof header);
  EXPECT_EQ(std::string_view(header.magic, sizeof header.magic), "SHVFSIDX");
  EXPECT_EQ(header.version, 2u);
  EXPECT_EQ(header.header_bytes, sizeof header);
  std::uint64_t at = sizeof header;
  for (const KeptIndexSection& section :
       {header.narrow_ids, header.wide_ids, header.folder, header.extension, header.name_start, header.names,
        header.whole_rows, header.whole_text_lengths, header.whole_texts, header.extension_lengths,
        header.extension_texts, header.parent, header.component_start, header.components, header.set_aside}) {
    EXPECT_EQ(section.offset_bytes, at);
    at += section.length_bytes;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(header.set_aside.length_bytes, sizeof(std::int64_t));
  EXPECT_GT(header.whole_texts.length_bytes, 0u);

  const std::optional<FileSearchIndex> read_back = decode_file_search_index(bytes);
  ASSERT_TRUE(read_back);
  EXPECT_EQ(read_back->set_aside(), index.set_aside());
  for (const std::string query : {"", "jpg", "elsewhere", "a/p", "_", "über", "r/ü", "οδοσ"}) {
    for (const std::vector<std::string>& folders :
         {std::vector<std::string>{native_path("/")}, {native_path("/data/a")}}) {
      EXPECT_EQ(read_back->find(native_path(query), read_back->filter(folders), 250),
                index.find(native_path(query), index.filter(folders), 250))
          << "'" << query << "'";
    }
  }

  auto with_header = [&](const std::function<void(KeptIndexHeader&)>& change) {
    KeptIndexHeader changed = header;
    change(changed);
    std::string out = bytes;
    std::memcpy(out.data(), &changed, sizeof changed);
    return out;
  };
  const std::vector<std::pair<std::string, std::string>> other_layouts = {
      {"an older version", with_header([](KeptIndexHeader& h) { h.version = 1; })},
      {"the first layout's magic", "SHVFSIX1" + bytes.substr(8)},
      {"another header size", with_header([](KeptIndexHeader& h) { h.header_bytes += 8; })},
      {"another byte order", with_header([](KeptIndexHeader& h) { h.byte_order = 0x0807060504030201u; })},
      {"a section moved", with_header([](KeptIndexHeader& h) { h.names.offset_bytes += 1; })},
      {"a section longer than the file", with_header([](KeptIndexHeader& h) { h.set_aside.length_bytes += 8; })},
      {"a byte more", bytes + '\0'},
      {"a byte less", bytes.substr(0, bytes.size() - 1)},
      {"the header alone", bytes.substr(0, sizeof header)},
  };
  for (const auto& [what, other] : other_layouts) EXPECT_FALSE(decode_file_search_index(other)) << what;
}

}  // namespace shelvora
