// The search index read back from its file: the input is the file's bytes. Whatever
// they hold, reading them gives an index whose every search stays within its data
// (the sanitizers watch), or no index at all.
// The seeds are whole index files of small catalogues, in the layout of
// KeptIndexHeader (version 2).

#include <string>
#include <string_view>
#include <vector>

#include "database/search_index/file_search_index_file.h"
#include "fuzz/fuzz_support.h"

using namespace shelvora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto index = decode_file_search_index(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!index) return 0;
  const std::vector<std::vector<std::string>> folder_lists = {{}, {"/a"}, {"/a/b/", "/c/d.txt", "x"}};
  for (const auto& folders : folder_lists) {
    const auto filter = index->filter(folders);
    for (std::string_view text : {"", "a", "b/c", "/", "a/b/c/d", "%", "a_b", "txt"}) {
      const auto hits = index->find(text, filter, 250);
      fuzz_support::check(hits.size() <= 250, "more hits than asked for");
    }
  }
  return 0;
}
