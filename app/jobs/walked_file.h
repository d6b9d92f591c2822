#pragma once
// What the walks of both systems share: the depth-first loop over one system's
// folder lister, and how a found file joins the walk's list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/file_list.h"

namespace shelvora {

// Appends the file, its extension taken from its name.
void add_walked_file(FileList& out, std::string_view path, std::string_view filename, std::uint64_t size_bytes,
                     std::int64_t modified_at);

// One item of a listed folder, its name as UTF-8.
struct WalkedItem {
  std::string_view name;
  bool folder = false;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_at = 0;  // seconds since 1970
};

// Takes the tree under `path` into `files`, depth first, a subfolder walked as soon
// as it is met, on a stack of our own so that any depth is walked. Each system's
// lister lists one folder at a time:
//   using Listing = ...;  one listed folder, movable
//   std::optional<Listing> list_root();
//   std::optional<Listing> list_subfolder(Listing& parent, std::size_t item);
//   std::size_t item_count(const Listing&);
//   WalkedItem item(const Listing&, std::size_t item);  valid until the next call
//   void leave(Listing&);  frees what the listing holds once its items are taken
// A listing that is none ends the walk early (a stop request, or a failure the
// lister keeps): then false.
template <typename Lister>
bool walk_depth_first(Lister& lister, std::string path, char separator, FileList& files) {
  using Listing = typename Lister::Listing;
  struct Walking {
    Listing listing;
    std::size_t next_item = 0;
    std::size_t path_length = 0;  // of the folder's path with its closing separator
  };
  std::vector<Walking> walking;
  auto enter = [&](std::optional<Listing> listing) {
    if (!listing) return false;
    if (path.empty() || path.back() != separator) path += separator;
    walking.push_back(Walking{std::move(*listing), 0, path.size()});
    return true;
  };
  if (!enter(lister.list_root())) return false;
  while (!walking.empty()) {
    Walking& top = walking.back();
    if (top.next_item == lister.item_count(top.listing)) {
      lister.leave(top.listing);
      walking.pop_back();
      continue;
    }
    const std::size_t index = top.next_item++;
    const WalkedItem item = lister.item(top.listing, index);
    path.resize(top.path_length);
    path += item.name;
    if (!item.folder) {
      add_walked_file(files, path, item.name, item.size_bytes, item.modified_at);
    } else if (!enter(lister.list_subfolder(top.listing, index))) {
      return false;
    }
  }
  return true;
}

}  // namespace shelvora
