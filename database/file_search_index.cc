/*
 * Answers searches from parallel arrays sorted once, when the index is built. Builder::add turns
 * folders and extensions into small numbers and packs the names into one string; finish sorts the
 * rows and rewrites the arrays in search order. find first tests the query against the distinct
 * extensions and, where it can, the distinct folders, then hands walk a test for single rows. walk
 * checks the folder list before that test and stops at the limit. One row number addresses ids_,
 * folder_, extension_ and name_start_ alike, so they must be filled together.
 */
#include "database/file_search_index.h"

#include <algorithm>
#include <utility>

#include "database/like_pattern.h"

namespace shelvora {

namespace {

// The root "/" becomes the empty text, and the rules below then accept whatever begins with '/',
// so listing the root covers all absolute paths.
std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The statement's folder rule: the path is the folder, or continues it after a '/'
// with at least one more byte.
bool path_under(std::string_view path, std::string_view folder) {
  // The byte after the folder must be '/': "/photos2/x" is not under "/photos", since that byte is
  // '2'.
  if (path == folder) return true;
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

// For a path "<directory>/<name>" with a non-empty name holding no '/': the rule above
// holds for the path exactly when it holds here (the path itself aside).
bool directory_under(std::string_view directory, std::string_view folder) {
  // Unlike path_under this asks for no byte after the '/', because the name supplies it: "/a//b"
  // has the directory "/a/" and is under "/a" by both rules.
  return directory == folder ||
         (directory.size() > folder.size() && directory.starts_with(folder) && directory[folder.size()] == '/');
}

// A capacity of 15 or less is taken as text kept inside the string object itself; a larger one is
// a heap block with one more byte for the terminating NUL.
std::size_t heap_bytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

}  // namespace

// ---- building ----

struct FileSearchIndex::Builder::Pending {
  // The rows in the order they were added; finish reads them through a sorted list of row numbers
  // instead of moving them.
  std::vector<std::int64_t> ids, modified;
  std::vector<std::uint32_t> folder, extension, name_start;
  std::string names;
  std::vector<Whole> whole;
  std::unordered_map<std::string, std::uint32_t> folder_ids, extension_ids;
  std::string last_folder;
  std::uint32_t last_folder_id = 0;
  bool has_last_folder = false;

  std::uint32_t folder_id(std::string_view directory) {
    // A scan writes a folder's files one after another, so the last folder mostly repeats.
    if (has_last_folder && directory == last_folder) return last_folder_id;
    // The map's size is read before the insertion, so new folders are numbered 0, 1, 2 and so on,
    // and finish can use the numbers as positions in folders_.
    auto [it, added] = folder_ids.try_emplace(std::string(directory), static_cast<std::uint32_t>(folder_ids.size()));
    last_folder = directory;
    last_folder_id = it->second;
    has_last_folder = true;
    return it->second;
  }
  // Numbers start at 1 because 0 is kNoExtension. An extension that is present but empty gets a
  // number of its own and stays distinct from NULL.
  std::uint32_t extension_id(std::optional<std::string_view> text) {
    if (!text) return kNoExtension;
    auto [it, added] =
        extension_ids.try_emplace(std::string(*text), static_cast<std::uint32_t>(extension_ids.size() + 1));
    return it->second;
  }
};

FileSearchIndex::Builder::Builder() : pending_(std::make_unique<Pending>()) {}
// Defined here, where Pending is complete, because unique_ptr needs the full type to delete it.
FileSearchIndex::Builder::~Builder() = default;

// Copies what it keeps, so the row's views need only last for the call. One unfit text refuses the
// whole index, and later rows are then ignored.
void FileSearchIndex::Builder::add(const IndexedRow& row) {
  if (refused_) return;
  if (!is_plain_like_text(row.path) || !is_plain_like_text(row.filename) ||
      (row.extension && !is_plain_like_text(*row.extension))) {
    refused_ = true;
    return;
  }
  Pending& p = *pending_;
  p.ids.push_back(row.id);
  p.modified.push_back(row.modified_at);
  p.extension.push_back(p.extension_id(row.extension));
  p.name_start.push_back(static_cast<std::uint32_t>(p.names.size()));
  const std::string_view name = row.filename;
  // Path "/a/b.txt" with name "b.txt" splits into folder "/a" and the name. The name "txt" is a
  // tail too, but a '.' stands before it, so that row is kept whole; so is a path that is nothing
  // but its name.
  const bool name_is_tail = !name.empty() && name.find('/') == std::string_view::npos &&
                            row.path.size() > name.size() && row.path.ends_with(name) &&
                            row.path[row.path.size() - name.size() - 1] == '/';
  if (name_is_tail) {
    p.folder.push_back(p.folder_id(row.path.substr(0, row.path.size() - name.size() - 1)));
    p.names.append(name);
  } else {
    p.folder.push_back(kWhole | static_cast<std::uint32_t>(p.whole.size()));
    p.whole.push_back(Whole{std::string(row.path), std::string(row.filename)});
  }
  // Whole rows get the '/' as well. A name's length is the distance to the next start less one,
  // which gives 0 for them and would wrap around without this byte.
  p.names.push_back('/');
}

FileSearchIndex FileSearchIndex::Builder::finish() {
  FileSearchIndex index;
  if (refused_) {
    index.usable_ = false;
    pending_ = std::make_unique<Pending>();
    return index;
  }
  Pending& p = *pending_;
  const std::size_t n = p.ids.size();
  // One more start, past the last row, lets the last name be measured like the others.
  p.name_start.push_back(static_cast<std::uint32_t>(p.names.size()));
  auto filename = [&](std::size_t row) -> std::string_view {
    if (p.folder[row] & kWhole) return p.whole[p.folder[row] & ~kWhole].filename;
    return std::string_view(p.names).substr(p.name_start[row], p.name_start[row + 1] - p.name_start[row] - 1);
  };
  // Sorted on a compact key first (newest first, then row id); rows of equal time are
  // then put in name order, id still breaking ties.
  struct Key {
    std::int64_t modified;
    std::int64_t id;
    std::uint32_t row;
  };
  std::vector<Key> keys(n);
  for (std::uint32_t row = 0; row < n; ++row) keys[row] = Key{p.modified[row], p.ids[row], row};
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.id < b.id;
  });
  for (std::size_t from = 0; from < n;) {
    std::size_t to = from + 1;
    while (to < n && keys[to].modified == keys[from].modified) ++to;
    // With times 5, 5, 9, ids 1, 2, 3 and names "b", "a", "c", the first sort gives ids 3, 1, 2,
    // and sorting the run of time 5 by name gives 3, 2, 1. The sort must be stable to keep id
    // order between equal names.
    if (to - from > 1) {
      std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.begin() + static_cast<std::ptrdiff_t>(to),
                       [&](const Key& a, const Key& b) {
                         return filename(a.row) < filename(b.row);
                       });  // byte order, as SQLite's BINARY collation
    }
    from = to;
  }
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = keys[i].row;
  keys = {};

  index.ids_.reserve(n);
  index.folder_.reserve(n);
  index.extension_.reserve(n);
  index.name_start_.reserve(n + 1);
  index.names_.reserve(p.names.size());
  for (std::uint32_t row : order) {
    index.ids_.push_back(p.ids[row]);
    index.extension_.push_back(p.extension[row]);
    index.name_start_.push_back(static_cast<std::uint32_t>(index.names_.size()));
    // Whole rows are renumbered as they are moved, so whole_ ends up in search order too. Folder
    // and extension numbers carry over unchanged.
    if (p.folder[row] & kWhole) {
      index.folder_.push_back(kWhole | static_cast<std::uint32_t>(index.whole_.size()));
      index.whole_.push_back(std::move(p.whole[p.folder[row] & ~kWhole]));
    } else {
      index.folder_.push_back(p.folder[row]);
      index.names_.append(filename(row));
    }
    index.names_.push_back('/');
  }
  index.name_start_.push_back(static_cast<std::uint32_t>(index.names_.size()));
  index.folders_.resize(p.folder_ids.size());
  for (auto& [text, id] : p.folder_ids) index.folders_[id] = text;
  // Slot 0 stays an empty text for kNoExtension, so the numbers given by extension_id fit as they
  // are.
  index.extensions_.resize(p.extension_ids.size() + 1);
  for (auto& [text, id] : p.extension_ids) index.extensions_[id] = text;
  pending_ = std::make_unique<Pending>();
  return index;
}

// ---- searching ----

bool FileSearchIndex::serves(std::string_view prepared_query) { return is_plain_like_text(prepared_query); }

// Gives one byte per distinct folder, so walk settles most rows' folder test by a lookup instead
// of comparing texts. An empty list marks all folders.
std::vector<std::uint8_t> FileSearchIndex::folders_under(const std::vector<std::string>& listed) const {
  std::vector<std::uint8_t> under(folders_.size(), listed.empty() ? 1 : 0);
  for (const std::string& folder : listed) {
    const std::string_view f = without_trailing_slashes(folder);
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      if (!under[i] && directory_under(folders_[i], f)) under[i] = 1;
    }
  }
  return under;
}

// A whole row has no entry in folders_, so its full path is tested against the list.
bool FileSearchIndex::whole_row_under(const Whole& row, const std::vector<std::string>& listed) const {
  if (listed.empty()) return true;
  return std::any_of(listed.begin(), listed.end(),
                     [&](const std::string& f) { return path_under(row.path, without_trailing_slashes(f)); });
}

// Calls row_matches in rising row order and only for rows that pass the folder test. The name
// search in find depends on that order.
template <class RowMatches>
std::vector<std::int64_t> FileSearchIndex::walk(const std::vector<std::string>& listed, std::size_t limit,
                                                RowMatches row_matches) const {
  const std::vector<std::uint8_t> under = folders_under(listed);
  // A listed folder may name a file itself: that one file is under it.
  std::vector<std::pair<std::uint32_t, std::string_view>> named_files;
  for (const std::string& folder : listed) {
    const std::string_view f = without_trailing_slashes(folder);
    const std::size_t slash = f.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == f.size()) continue;
    // For a listed "/a/b.txt" this looks up "/a" and keeps the name "b.txt" beside its number. If
    // no split row lies in "/a", there is no such file to name.
    const auto it = std::find(folders_.begin(), folders_.end(), f.substr(0, slash));
    if (it != folders_.end())
      named_files.emplace_back(static_cast<std::uint32_t>(it - folders_.begin()), f.substr(slash + 1));
  }
  std::vector<std::int64_t> hits;
  for (std::size_t row = 0; row < ids_.size() && hits.size() < limit; ++row) {
    const std::uint32_t folder = folder_[row];
    if (folder & kWhole) {
      if (!whole_row_under(whole_[folder & ~kWhole], listed)) continue;
    } else if (!under[folder]) {
      const bool named = std::any_of(named_files.begin(), named_files.end(), [&](const auto& file) {
        return file.first == folder && file.second == name(row);
      });
      if (!named) continue;
    }
    if (row_matches(row)) hits.push_back(ids_[row]);
  }
  return hits;
}

std::vector<std::int64_t> FileSearchIndex::find(std::string_view prepared_query,
                                                const std::vector<std::string>& folders, std::size_t limit) const {
  if (prepared_query.empty()) return walk(folders, limit, [](std::size_t) { return true; });
  const std::string pattern = "%" + std::string(prepared_query) + "%";
  auto whole_matches = [&](const Whole& row, std::uint32_t extension) {
    return like_matches(pattern, row.path) || like_matches(pattern, row.filename) ||
           (extension != kNoExtension && like_matches(pattern, extensions_[extension]));
  };
  // Each distinct extension is matched once, however many rows share it. Slot 0 stays 0, so a NULL
  // extension never counts as a hit.
  std::vector<std::uint8_t> extension_hit(extensions_.size(), 0);
  for (std::size_t e = 1; e < extensions_.size(); ++e) extension_hit[e] = like_matches(pattern, extensions_[e]);

  const bool plain_fragment = prepared_query.find_first_of("%_/") == std::string_view::npos;
  if (!plain_fragment) {
    // Wildcards, or a '/' that can join a folder to a name: each path is put together
    // and matched whole.
    std::string path;
    // The file name needs no test of its own here: it ends the path, and the pattern's leading '%'
    // takes up whatever stands before it. The path buffer is shared by the rows to save
    // allocations.
    return walk(folders, limit, [&](std::size_t row) {
      const std::uint32_t folder = folder_[row];
      if (extension_hit[extension_[row]]) return true;
      if (folder & kWhole) return whole_matches(whole_[folder & ~kWhole], extension_[row]);
      path.assign(folders_[folder]);
      path.push_back('/');
      path.append(name(row));
      return like_matches(pattern, path);
    });
  }

  // A fragment without '/' lies in a path's folder or in its name, never across the
  // '/' between them; the name is the file name, so the name test covers it too.
  const FragmentFinder finder(prepared_query);
  std::vector<std::uint8_t> folder_hit(folders_.size());
  for (std::size_t f = 0; f < folders_.size(); ++f) folder_hit[f] = finder.occurs_in(folders_[f]);
  // Names are searched in one run over names_, which holds them in row order with
  // a '/' after each, so no hit spans two names.
  std::size_t next_in_names = finder.find(names_, 0);
  return walk(folders, limit, [&](std::size_t row) {
    const std::uint32_t folder = folder_[row];
    if (extension_hit[extension_[row]]) return true;
    if (folder & kWhole) return whole_matches(whole_[folder & ~kWhole], extension_[row]);
    if (folder_hit[folder]) return true;
    // The position only moves forward. For "cat" in "cat.png/dog.png/cat2.png/", with starts 0, 8,
    // 16 and end 25, row 0 has the hit at 0. Row 1 searches again from 8 and finds 16, which is
    // not below 16, so it fails. Row 2 uses that same 16 without a search. Rows that walk or an
    // earlier test passed over are skipped the same way.
    if (next_in_names < name_start_[row]) next_in_names = finder.find(names_, name_start_[row]);
    return next_in_names < name_start_[row + 1];
  });
}

// Counts the arrays and the strings' own heap blocks, but neither the index object itself nor the
// allocator's overhead.
std::size_t FileSearchIndex::memory_bytes() const {
  std::size_t bytes = ids_.capacity() * sizeof(std::int64_t) + folder_.capacity() * sizeof(std::uint32_t) +
                      extension_.capacity() * sizeof(std::uint32_t) + name_start_.capacity() * sizeof(std::uint32_t) +
                      heap_bytes(names_) + folders_.capacity() * sizeof(std::string) +
                      extensions_.capacity() * sizeof(std::string) + whole_.capacity() * sizeof(Whole);
  for (const std::string& s : folders_) bytes += heap_bytes(s);
  for (const std::string& s : extensions_) bytes += heap_bytes(s);
  for (const Whole& w : whole_) bytes += heap_bytes(w.path) + heap_bytes(w.filename);
  return bytes;
}

}  // namespace shelvora
