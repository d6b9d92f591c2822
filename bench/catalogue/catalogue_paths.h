#pragma once
// A made-up home folder for the catalogue benchmark: a fixed list of file rows with
// realistic paths (4 to 8 levels below the root, about 40 extensions, some names in
// Greek, Japanese or with accents), and the folder tree that holds them on disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/files.h"

namespace shelvora {

namespace bench {

struct GeneratedCatalogue {
  // Ordered as a depth-first walk would give them, siblings in a hashed order (as
  // a file system lists them), so index inserts land as they do in a real scan.
  std::vector<FileEntry> entries;
  // root + "/" + name for each folder directly under the root.
  std::vector<std::string> top_folders;
};

// The same root, count and seed always give the same rows.
GeneratedCatalogue generate_catalogue(const std::string& root, std::size_t count, std::uint64_t seed);

enum class FileContent {
  empty,            // size 0, modified now: enough for the sweep's lookups
  sized_and_dated,  // sparse files of the entry's size, modified at the entry's time
};

// Makes root hold a file for every entry (and a marker naming the rows it holds). A
// tree left by an earlier run with the same rows is reused; one with other rows is
// removed first. Refuses (returns the reason) to touch a non-empty folder it did not
// make. Returns an empty text on success.
std::string make_tree(const std::string& root, const GeneratedCatalogue& catalogue, std::uint64_t seed,
                      FileContent content);

// Removes a tree made by make_tree; leaves any other folder alone.
void remove_tree(const std::string& root);

}  // namespace bench

}  // namespace shelvora
