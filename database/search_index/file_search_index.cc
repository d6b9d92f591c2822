#include "database/search_index/file_search_index.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base/unicode_text.h"
#include "database/folder_rule.h"
#include "database/like_pattern.h"
#include "database/path_separator.h"

namespace shelvora {

namespace {

std::size_t heap_bytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }
template <class T>
std::size_t heap_bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// Where the component that starts at start ends: the next separator or the text's end.
std::size_t component_end(std::string_view text, std::size_t start) {
  const std::size_t slash = text.find(kPathSeparator, start);
  return slash == std::string_view::npos ? text.size() : slash;
}

// Finds a fragment in a text read piece by piece, ASCII letters in either case, as
// LIKE '%fragment%' does: the state is the length of the longest start of the
// fragment that the text read so far ends with.
class FragmentAutomaton {
 public:
  explicit FragmentAutomaton(std::string_view fragment) : fragment_(fragment), back_(fragment.size() + 1, 0) {
    for (std::size_t i = 1, k = 0; i < fragment.size(); ++i) {
      while (k > 0 && fragment[i] != fragment[k]) k = back_[k];
      if (fragment[i] == fragment[k]) ++k;
      back_[i + 1] = k;
    }
  }
  std::size_t size() const { return fragment_.size(); }
  // The state after reading c in state; size() when the fragment ends at c.
  std::uint32_t step(std::uint32_t state, char c) const {
    const char b = fold(c);
    if (state == fragment_.size()) state = back_[state];
    while (state > 0 && fragment_[state] != b) state = back_[state];
    return fragment_[state] == b ? state + 1 : 0;
  }
  static char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

 private:
  std::string_view fragment_;
  std::vector<std::uint32_t> back_;
};

bool starts_with_folded(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (FragmentAutomaton::fold(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

bool ends_with_folded(std::string_view text, std::string_view lower_suffix) {
  return text.size() >= lower_suffix.size() &&
         starts_with_folded(text.substr(text.size() - lower_suffix.size()), lower_suffix);
}

}  // namespace

// ---- building ----

struct FileSearchIndex::Builder::Pending {
  // Rows, in the order they came.
  std::vector<std::int64_t> ids, modified;
  std::vector<std::uint32_t> folder, name_start;
  std::vector<std::uint16_t> extension;
  std::string names;
  std::vector<Whole> whole;
  std::unordered_map<std::string, std::uint16_t> extension_ids;
  std::vector<std::int64_t> set_aside;

  // Folders, in the order they were met, and an open-addressing table of them by
  // parent and component (folder + 1 in each used slot; at most half full).
  std::vector<std::uint32_t> parent, component_start;
  std::string components;
  std::vector<std::uint32_t> slots = std::vector<std::uint32_t>(1024, 0);
  // The last directory taken in, with the end of each of its components and that
  // component's folder: a scan writes a folder's files and its subfolders one after
  // another, so most directories share all or most of the last one.
  std::string last;
  std::vector<std::pair<std::size_t, std::uint32_t>> last_chain;

  std::string_view component(std::uint32_t f) const {
    const std::size_t end = f + 1 < component_start.size() ? component_start[f + 1] : components.size();
    return std::string_view(components).substr(component_start[f], end - 1 - component_start[f]);
  }

  static std::size_t hash_of(std::uint32_t parent1, std::string_view name) {
    return std::hash<std::string_view>{}(name) ^ (parent1 * std::size_t{0x9E3779B97F4A7C15});
  }

  // The slot holding the folder parent1/name, or the empty one where it would go.
  std::size_t slot_of(std::uint32_t parent1, std::string_view name) const {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash_of(parent1, name) & mask;
    for (; slots[at] != 0; at = (at + 1) & mask) {
      const std::uint32_t f = slots[at] - 1;
      if (parent[f] == parent1 && component(f) == name) break;
    }
    return at;
  }

  std::uint32_t child(std::uint32_t parent1, std::string_view name) {
    if (2 * (parent.size() + 1) > slots.size()) {
      slots.assign(2 * slots.size(), 0);
      for (std::uint32_t f = 0; f < parent.size(); ++f) slots[slot_of(parent[f], component(f))] = f + 1;
    }
    const std::size_t at = slot_of(parent1, name);
    if (slots[at] == 0) {
      slots[at] = static_cast<std::uint32_t>(parent.size()) + 1;
      parent.push_back(parent1);
      component_start.push_back(static_cast<std::uint32_t>(components.size()));
      components.append(name);
      components.push_back(kPathSeparator);
    }
    return slots[at] - 1;
  }

  std::uint32_t folder_id(std::string_view directory) {
    if (!last_chain.empty() && directory == last) return last_chain.back().second;
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(directory.begin(), directory.end(), last.begin(), last.end()).first - directory.begin());
    std::size_t level = 0;
    for (std::size_t start = 0;; start = last_chain[level++].first + 1) {
      const std::size_t end = component_end(directory, start);
      // The same component at the same place ends the same folder as last time.
      if (level >= last_chain.size() || last_chain[level].first != end || end > common) {
        last_chain.resize(level);
        const std::uint32_t parent1 = level == 0 ? 0 : last_chain[level - 1].second + 1;
        last_chain.emplace_back(end, child(parent1, directory.substr(start, end - start)));
      }
      if (end == directory.size()) break;
    }
    last_chain.resize(level + 1);
    last.assign(directory);
    return last_chain.back().second;
  }

  // Extension ids are 16 bits: a row with yet another extension is set aside.
  std::optional<std::uint16_t> extension_id(std::optional<std::string_view> text) {
    if (!text) return kNoExtension;
    if (const auto it = extension_ids.find(std::string(*text)); it != extension_ids.end()) return it->second;
    if (extension_ids.size() + 1 > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    const auto id = static_cast<std::uint16_t>(extension_ids.size() + 1);
    extension_ids.emplace(std::string(*text), id);
    return id;
  }
};

FileSearchIndex::Builder::Builder() : pending_(std::make_unique<Pending>()) {}
FileSearchIndex::Builder::~Builder() = default;

void FileSearchIndex::Builder::set_aside(std::int64_t id) { pending_->set_aside.push_back(id); }

void FileSearchIndex::Builder::add(const IndexedRow& row) {
  if (!is_plain_like_text(row.path) || !is_plain_like_text(row.filename) ||
      (row.extension && !is_plain_like_text(*row.extension))) {
    set_aside(row.id);
    return;
  }
  Pending& p = *pending_;
  const auto extension = p.extension_id(row.extension);
  if (!extension) {
    set_aside(row.id);
    return;
  }
  p.ids.push_back(row.id);
  p.modified.push_back(row.modified_at);
  p.extension.push_back(*extension);
  p.name_start.push_back(static_cast<std::uint32_t>(p.names.size()));
  const std::string_view name = row.filename;
  const bool name_is_tail = !name.empty() && name.find(kPathSeparator) == std::string_view::npos &&
                            row.path.size() > name.size() && row.path.ends_with(name) &&
                            row.path[row.path.size() - name.size() - 1] == kPathSeparator;
  if (name_is_tail) {
    p.folder.push_back(p.folder_id(row.path.substr(0, row.path.size() - name.size() - 1)));
    p.names.append(name);
  } else {
    p.folder.push_back(kWhole | static_cast<std::uint32_t>(p.whole.size()));
    p.whole.push_back(Whole{std::string(row.path), std::string(row.filename)});
  }
  p.names.push_back(kPathSeparator);
}

FileSearchIndex FileSearchIndex::Builder::finish() {
  FileSearchIndex index;
  Pending& p = *pending_;
  const std::size_t n = p.ids.size();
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
  p.modified = {};
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.id < b.id;
  });
  for (std::size_t from = 0; from < n;) {
    std::size_t to = from + 1;
    while (to < n && keys[to].modified == keys[from].modified) ++to;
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

  // Folders renumbered breadth first, siblings by component: children lists first.
  const std::size_t folders = p.parent.size();
  p.slots = {};
  std::vector<std::uint32_t> first(folders + 2, 0);
  for (std::uint32_t parent1 : p.parent) ++first[parent1 + 1];
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  // Folders ordered by parent, then by component, in one sort on a key that holds each
  // component's first 16 bytes (zero-padded: components hold no NUL, and a shorter
  // text comes first anyway); whole components are compared only where those tie.
  struct FolderKey {
    std::uint32_t parent1;
    std::uint32_t folder;
    std::uint64_t head[2];
  };
  auto head_of = [](std::string_view c, std::size_t from) {
    std::uint64_t head = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
      head = head << 8 | (i < c.size() ? static_cast<unsigned char>(c[i]) : 0u);
    }
    return head;
  };
  std::vector<FolderKey> folder_keys(folders);
  for (std::uint32_t f = 0; f < folders; ++f) {
    const std::string_view c = p.component(f);
    folder_keys[f] = FolderKey{p.parent[f], f, {head_of(c, 0), head_of(c, 8)}};
  }
  std::sort(folder_keys.begin(), folder_keys.end(), [&](const FolderKey& a, const FolderKey& b) {
    if (a.parent1 != b.parent1) return a.parent1 < b.parent1;
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    return p.component(a.folder) < p.component(b.folder);
  });
  std::vector<std::uint32_t> kids(folders);
  for (std::size_t i = 0; i < folders; ++i) kids[i] = folder_keys[i].folder;
  folder_keys = {};
  std::vector<std::uint32_t> bfs;
  bfs.reserve(folders);
  bfs.insert(bfs.end(), kids.begin(), kids.begin() + first[1]);
  for (std::size_t i = 0; i < bfs.size(); ++i) {
    const std::uint32_t f = bfs[i];
    bfs.insert(bfs.end(), kids.begin() + first[f + 1], kids.begin() + first[f + 2]);
  }
  kids = {};
  first = {};
  std::vector<std::uint32_t> new_id(folders);
  for (std::uint32_t i = 0; i < folders; ++i) new_id[bfs[i]] = i;
  index.parent_.reserve(folders);
  index.component_start_.reserve(folders + 1);
  index.components_.reserve(p.components.size());
  for (std::uint32_t f : bfs) {
    index.parent_.push_back(p.parent[f] == 0 ? 0 : new_id[p.parent[f] - 1] + 1);
    index.component_start_.push_back(static_cast<std::uint32_t>(index.components_.size()));
    index.components_.append(p.component(f));
    index.components_.push_back(kPathSeparator);
  }
  index.component_start_.push_back(static_cast<std::uint32_t>(index.components_.size()));
  bfs = {};

  // Rows in the search's order.
  std::int64_t low = 0, high = 0;
  if (n > 0) {
    const auto [min, max] = std::minmax_element(p.ids.begin(), p.ids.end());
    low = *min;
    high = *max;
  }
  const bool narrow = n == 0 || static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) <=
                                    std::numeric_limits<std::uint32_t>::max();
  index.id_base_ = low;
  (narrow ? index.narrow_ids_.reserve(n) : index.wide_ids_.reserve(n));
  index.folder_.reserve(n);
  std::vector<std::uint16_t> extension_ids;
  extension_ids.reserve(n);
  index.name_start_.reserve(n + 1);
  index.names_.reserve(p.names.size());
  for (std::uint32_t row : order) {
    if (narrow) {
      index.narrow_ids_.push_back(
          static_cast<std::uint32_t>(static_cast<std::uint64_t>(p.ids[row]) - static_cast<std::uint64_t>(low)));
    } else {
      index.wide_ids_.push_back(p.ids[row]);
    }
    extension_ids.push_back(p.extension[row]);
    index.name_start_.push_back(static_cast<std::uint32_t>(index.names_.size()));
    if (p.folder[row] & kWhole) {
      index.folder_.push_back(kWhole | static_cast<std::uint32_t>(index.whole_.size()));
      index.whole_.push_back(std::move(p.whole[p.folder[row] & ~kWhole]));
      index.whole_.back().row = static_cast<std::uint32_t>(index.folder_.size() - 1);
    } else {
      index.folder_.push_back(new_id[p.folder[row]]);
      index.names_.append(filename(row));
    }
    index.names_.push_back(kPathSeparator);
  }
  index.name_start_.push_back(static_cast<std::uint32_t>(index.names_.size()));
  index.set_extension_ids(extension_ids);
  extension_ids = {};
  index.extensions_.resize(p.extension_ids.size() + 1);
  for (auto& [text, id] : p.extension_ids) index.extensions_[id] = text;
  std::sort(p.set_aside.begin(), p.set_aside.end());
  index.set_aside_ = std::move(p.set_aside);
  pending_ = std::make_unique<Pending>();
  index.derive_lowered_texts();
  return index;
}

// ---- the folder filter ----

std::optional<std::uint32_t> FileSearchIndex::folder_of(std::string_view text) const {
  std::uint32_t parent1 = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = component_end(text, start);
    const std::string_view wanted = text.substr(start, end - start);
    const auto [lo, hi] = std::equal_range(parent_.begin(), parent_.end(), parent1);
    auto first = static_cast<std::uint32_t>(lo - parent_.begin());
    auto count = static_cast<std::uint32_t>(hi - lo);
    while (count > 0) {  // siblings are ordered by component
      const std::uint32_t half = count / 2;
      if (component(first + half) < wanted) {
        first += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    if (first == static_cast<std::uint32_t>(hi - parent_.begin()) || component(first) != wanted) return std::nullopt;
    if (end == text.size()) return first;
    parent1 = first + 1;
    start = end + 1;
  }
}

void FileSearchIndex::set_extension_ids(const std::vector<std::uint16_t>& ids) {
  narrow_extension_ = {};
  wide_extension_ = {};
  if (std::all_of(ids.begin(), ids.end(), [](std::uint16_t id) { return id <= 0xFF; })) {
    narrow_extension_.assign(ids.begin(), ids.end());
  } else {
    wide_extension_ = ids;
  }
}

void FileSearchIndex::derive_lowered_texts() {
  lowered_components_ = {};
  lowered_names_ = {};
  for (std::uint32_t f = 0; f < folder_count(); ++f) lowered_components_.add(f, component(f));
  for (std::uint32_t row = 0; row < row_count(); ++row) lowered_names_.add(row, name(row));
  lowered_components_.shrink();
  lowered_names_.shrink();
  lowered_extensions_.clear();
  for (const std::string& extension : extensions_) lowered_extensions_.push_back(lower_for_search(extension));
}

FileSearchIndex::FolderFilter FileSearchIndex::filter(const std::vector<std::string>& folders) const {
  FolderFilter f;
  if (folders.empty()) return f;
  f.state_.assign(folder_count(), FolderFilter::kOut);
  for (const std::string& folder : folders) {
    const std::string_view listed = folder_without_trailing_separators(folder);
    f.listed_.emplace_back(listed);
    if (const auto node = folder_of(listed)) f.state_[*node] = FolderFilter::kIn;
    // A listed path may name a file itself: that one file is under it.
    const std::size_t slash = listed.rfind(kPathSeparator);
    if (slash == std::string_view::npos || slash + 1 == listed.size()) continue;
    if (const auto directory = folder_of(listed.substr(0, slash))) {
      if (f.state_[*directory] == FolderFilter::kOut) f.state_[*directory] = FolderFilter::kNamedFile;
      f.named_files_.emplace_back(*directory, std::string(listed.substr(slash + 1)));
    }
  }
  for (std::size_t i = 0; i < f.state_.size(); ++i) {
    if (f.state_[i] != FolderFilter::kIn && parent_[i] != 0 && f.state_[parent_[i] - 1] == FolderFilter::kIn) {
      f.state_[i] = FolderFilter::kIn;
    }
  }
  return f;
}

// ---- searching ----

bool FileSearchIndex::serves(std::string_view prepared_query) { return is_plain_like_text(prepared_query); }

bool FileSearchIndex::admitted(const FolderFilter& filter, std::size_t row) const {
  if (filter.admits_none()) return false;
  const std::uint32_t folder = folder_[row];
  if (folder & kWhole) {
    const std::string& path = whole_[folder & ~kWhole].path;
    return std::any_of(filter.listed_.begin(), filter.listed_.end(),
                       [&](const std::string& f) { return path_is_under_folder(path, f); });
  }
  const std::uint8_t state = filter.state_[folder];
  if (state != FolderFilter::kNamedFile) return state == FolderFilter::kIn;
  return std::any_of(filter.named_files_.begin(), filter.named_files_.end(),
                     [&](const auto& file) { return file.first == folder && file.second == name(row); });
}

template <class RowMatches>
std::vector<std::int64_t> FileSearchIndex::walk(const FolderFilter& filter, std::size_t limit,
                                                RowMatches row_matches) const {
  std::vector<std::int64_t> hits;
  const std::size_t n = row_count();
  // Whether a row matches is asked first: most rows do not, and the filter is then
  // asked only about those that do.
  for (std::size_t row = 0; row < n && hits.size() < limit; ++row) {
    if (row_matches(row) && admitted(filter, row)) hits.push_back(id(row));
  }
  return hits;
}

std::vector<std::int64_t> FileSearchIndex::find(std::string_view prepared_query, const FolderFilter& filter,
                                                std::size_t limit) const {
  if (filter.admits_none()) return {};
  if (prepared_query.empty()) return walk(filter, limit, [](std::size_t) { return true; });
  const FragmentFinder finder(prepared_query);
  // A text holds the fragment when it does as stored, ASCII case ignored, or once
  // lowered, where lowering changes more than that.
  auto holds = [&](std::string_view text) {
    if (finder.occurs_in(text)) return true;
    const std::optional<std::string> lowered = lowered_beyond_ascii(text);
    return lowered && lowered->find(prepared_query) != std::string::npos;
  };
  auto whole_matches = [&](const Whole& row) { return holds(row.path) || holds(row.filename); };
  std::vector<std::uint8_t> extension_hit(extensions_.size(), 0);
  for (std::size_t e = 1; e < extensions_.size(); ++e) {
    extension_hit[e] = lowered_extensions_[e].find(prepared_query) != std::string::npos;
  }

  if (prepared_query.find(kPathSeparator) != std::string_view::npos) {
    // A name holds no separator, so a hit that reaches into it has the fragment's last
    // separator on the separator before the name: the folder's text ends with what
    // comes before that separator, and the name starts with what follows it.
    const std::vector<std::uint8_t> marks = mark_folders_across(prepared_query);
    const std::string_view name_start = prepared_query.substr(prepared_query.rfind(kPathSeparator) + 1);
    return walk(filter, limit, [&](std::size_t row) {
      const std::uint32_t folder = folder_[row];
      if (extension_hit[extension_of(row)]) return true;
      if (folder & kWhole) return whole_matches(whole_[folder & ~kWhole]);
      const std::uint8_t mark = marks[folder];
      return (mark & kFolderHoldsFragment) ||
             ((mark & kNameMayComplete) && starts_with_folded(searched_name(row), name_start));
    });
  }

  // A fragment without a separator lies in one component of a path's folder or in its
  // name, never across a separator; the name is the file name, so the name test covers
  // it too.
  // Components are searched in one run over components_ and one over their lowered
  // forms; a folder is hit when its own component or its parent is.
  std::vector<std::uint8_t> folder_hit(folder_count(), 0);
  for (std::size_t at = finder.find(components_, 0); at != std::string_view::npos;) {
    const auto f = static_cast<std::size_t>(
        std::upper_bound(component_start_.begin(), component_start_.end(), static_cast<std::uint32_t>(at)) -
        component_start_.begin() - 1);
    folder_hit[f] = 1;
    at = finder.find(components_, component_start_[f + 1]);
  }
  for (std::uint32_t f : lowered_components_.owners_holding(finder)) folder_hit[f] = 1;
  bool any_folder_hit = false;
  for (std::size_t f = 0; f < folder_hit.size(); ++f) {
    if (!folder_hit[f] && parent_[f] != 0 && folder_hit[parent_[f] - 1]) folder_hit[f] = 1;
    any_folder_hit = any_folder_hit || folder_hit[f];
  }
  const bool any_extension_hit = std::find(extension_hit.begin(), extension_hit.end(), 1) != extension_hit.end();
  // Names likewise: the rows whose name holds the fragment as stored come from one run
  // over names_ (which holds them in row order with a separator after each, so no hit
  // spans two names), those whose lowered name holds it from the lowered names.
  const std::vector<std::uint32_t> lowered_name_hits = lowered_names_.owners_holding(finder);
  auto next_stored_name_hit = [&](std::size_t from_row) -> std::size_t {
    const std::size_t at = finder.find(names_, name_start_[from_row]);
    if (at == std::string_view::npos) return row_count();
    return static_cast<std::size_t>(
        std::upper_bound(name_start_.begin(), name_start_.end(), static_cast<std::uint32_t>(at)) - name_start_.begin() -
        1);
  };
  if (!any_folder_hit && !any_extension_hit) {
    // Only names can hold it (and the few rows kept whole): from one hit to the next,
    // the rows between skipped.
    std::vector<std::int64_t> hits;
    auto whole = whole_.begin();
    auto take_whole_rows_before = [&](std::size_t row) {
      for (; whole != whole_.end() && whole->row < row && hits.size() < limit; ++whole) {
        if (admitted(filter, whole->row) && whole_matches(*whole)) hits.push_back(id(whole->row));
      }
    };
    auto lowered = lowered_name_hits.begin();
    for (std::size_t stored = next_stored_name_hit(0); hits.size() < limit;) {
      const std::size_t row = lowered != lowered_name_hits.end() ? std::min<std::size_t>(stored, *lowered) : stored;
      if (row == row_count()) break;
      take_whole_rows_before(row);
      if (hits.size() < limit && admitted(filter, row)) hits.push_back(id(row));
      if (stored == row) stored = next_stored_name_hit(row + 1);
      if (lowered != lowered_name_hits.end() && *lowered == row) ++lowered;
    }
    take_whole_rows_before(row_count());
    return hits;
  }
  std::size_t next_stored = next_stored_name_hit(0);
  auto lowered = lowered_name_hits.begin();
  return walk(filter, limit, [&](std::size_t row) {
    const std::uint32_t folder = folder_[row];
    if (extension_hit[extension_of(row)]) return true;
    if (folder & kWhole) return whole_matches(whole_[folder & ~kWhole]);
    if (folder_hit[folder]) return true;
    if (next_stored < row) next_stored = next_stored_name_hit(row);
    if (next_stored == row) return true;
    while (lowered != lowered_name_hits.end() && *lowered < row) ++lowered;
    return lowered != lowered_name_hits.end() && *lowered == row;
  });
}

std::vector<std::uint8_t> FileSearchIndex::mark_folders_across(std::string_view fragment) const {
  std::vector<std::uint8_t> marks(folder_count(), 0);
  // The fragment's pieces between separators. Where a path holds it, the first piece
  // ends a component, the middle ones are whole components and the last starts a
  // component or the name.
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = component_end(fragment, start);
    pieces.push_back(fragment.substr(start, end - start));
    if (end == fragment.size()) break;
    start = end + 1;
  }
  const std::size_t before_last = pieces.size() - 1;  // at least one: the fragment holds a separator
  if (before_last <= 32) {
    // Bit j of a folder's chain: its path ends with pieces 0 to j.
    std::vector<std::uint32_t> chain(folder_count(), 0);
    const std::uint32_t complete = std::uint32_t{1} << (before_last - 1);
    for (std::size_t f = 0; f < folder_count(); ++f) {
      const std::string_view c = searched_component(f);
      std::uint32_t from_parent = 0;
      if (parent_[f] != 0) {
        const std::uint32_t parent = parent_[f] - 1;
        if (marks[parent] & kFolderHoldsFragment) {  // so does every folder under it
          marks[f] = kFolderHoldsFragment;
          continue;
        }
        if ((chain[parent] & complete) && starts_with_folded(c, pieces[before_last])) {
          marks[f] = kFolderHoldsFragment;
          continue;
        }
        for (std::uint32_t links = chain[parent] & (complete - 1); links != 0; links &= links - 1) {
          const int j = std::countr_zero(links) + 1;
          if (c.size() == pieces[j].size() && starts_with_folded(c, pieces[j])) from_parent |= std::uint32_t{1} << j;
        }
      }
      chain[f] = from_parent | (ends_with_folded(c, pieces[0]) ? 1u : 0u);
      if (chain[f] & complete) marks[f] = kNameMayComplete;
    }
    return marks;
  }
  // A fragment of many pieces: each folder's text read through an automaton, going on
  // from its parent's state.
  const FragmentAutomaton automaton(fragment);
  std::vector<std::uint32_t> state(folder_count(), 0);
  for (std::size_t f = 0; f < folder_count(); ++f) {
    std::uint32_t s = 0;
    bool holds = false;
    if (parent_[f] != 0) {
      s = automaton.step(state[parent_[f] - 1], kPathSeparator);
      holds = (marks[parent_[f] - 1] & kFolderHoldsFragment) || s == automaton.size();
    }
    for (char c : searched_component(f)) {
      s = automaton.step(s, c);
      holds = holds || s == automaton.size();
    }
    state[f] = s;
    const bool name_may_complete = automaton.step(s, kPathSeparator) == fragment.size() - pieces.back().size();
    marks[f] =
        static_cast<std::uint8_t>((holds ? kFolderHoldsFragment : 0) | (name_may_complete ? kNameMayComplete : 0));
  }
  return marks;
}

namespace {

// Starts at 0, always grows, and ends at end.
bool grows_from_zero_to(const std::vector<std::uint32_t>& starts, std::size_t end) {
  if (starts.empty() || starts.front() != 0 || starts.back() != end) return false;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    if (starts[i] <= starts[i - 1]) return false;
  }
  return true;
}

}  // namespace

bool FileSearchIndex::well_formed() const {
  const std::size_t rows = folder_.size(), folders = parent_.size();
  if (!wide_ids_.empty() ? wide_ids_.size() != rows || !narrow_ids_.empty() : narrow_ids_.size() != rows) return false;
  if (!wide_extension_.empty() ? wide_extension_.size() != rows || !narrow_extension_.empty()
                               : narrow_extension_.size() != rows) {
    return false;
  }
  if (name_start_.size() != rows + 1 || extensions_.empty()) return false;
  if (!narrow_ids_.empty() &&
      id_base_ > std::numeric_limits<std::int64_t>::max() - *std::max_element(narrow_ids_.begin(), narrow_ids_.end())) {
    return false;  // an id past the largest
  }
  if (!grows_from_zero_to(name_start_, names_.size())) return false;
  if (!grows_from_zero_to(component_start_, components_.size()) || component_start_.size() != folders + 1) {
    return false;
  }
  // Each name and component is followed by its separator and holds none itself.
  for (std::size_t row = 0; row < rows; ++row) {
    if (names_[name_start_[row + 1] - 1] != kPathSeparator ||
        name(row).find(kPathSeparator) != std::string_view::npos) {
      return false;
    }
  }
  for (std::size_t f = 0; f < folders; ++f) {
    if (components_[component_start_[f + 1] - 1] != kPathSeparator ||
        component(f).find(kPathSeparator) != std::string_view::npos) {
      return false;
    }
    // A parent comes before its children, and parents never decrease.
    if (parent_[f] > f || (f > 0 && parent_[f] < parent_[f - 1])) return false;
  }
  for (std::size_t row = 0; row < rows; ++row) {
    if (extension_of(row) >= extensions_.size()) return false;
    const std::uint32_t folder = folder_[row];
    if (folder & kWhole ? (folder & ~kWhole) >= whole_.size() || whole_[folder & ~kWhole].row != row
                        : folder >= folders || name(row).empty()) {
      return false;
    }
  }
  // Rows kept whole are listed in row order, each once.
  for (std::size_t i = 0; i < whole_.size(); ++i) {
    if (whole_[i].row >= rows || folder_[whole_[i].row] != (kWhole | i)) return false;
    if (i > 0 && whole_[i].row <= whole_[i - 1].row) return false;
  }
  return true;
}

std::size_t FileSearchIndex::memory_bytes() const {
  std::size_t bytes = heap_bytes(narrow_ids_) + heap_bytes(wide_ids_) + heap_bytes(folder_) +
                      heap_bytes(narrow_extension_) + heap_bytes(wide_extension_) + heap_bytes(name_start_) +
                      heap_bytes(names_) + heap_bytes(whole_) + heap_bytes(extensions_) + heap_bytes(parent_) +
                      heap_bytes(component_start_) + heap_bytes(components_) + heap_bytes(set_aside_);
  for (const std::string& s : extensions_) bytes += heap_bytes(s);
  bytes += heap_bytes(lowered_extensions_) + lowered_components_.memory_bytes() + lowered_names_.memory_bytes();
  for (const std::string& s : lowered_extensions_) bytes += heap_bytes(s);
  for (const Whole& w : whole_) bytes += heap_bytes(w.path) + heap_bytes(w.filename);
  return bytes;
}

}  // namespace shelvora
