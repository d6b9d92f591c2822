#pragma once
// The file search held in memory: every present row's path, name and extension,
// ordered as the search orders its hits (modified_at newest first, then filename in
// byte order, then row id, the order SQLite gives rows that tie on both), so that a
// search walks the rows in that order and stops at the 250th hit.
//
// A path is kept as its folder and the name after the last separator (path_separator.h). Folders form a tree
// of path components, each component stored once in one packed text, so a search
// looks at every stored byte once whatever the tree's shape. Rows whose name is not
// their path's tail, as another program may write them, keep their texts whole.
//
// A search finds the query literally in the texts lowered as the query was (full
// Unicode lowering, base/unicode_text.h). Lowering a path lowers each component on its
// own (a separator is neither cased nor ignored by the final sigma's rule), so the
// components and names are searched one by one: as stored, ignoring ASCII case, and
// in their lowered forms where lowering changes more than that (lowered_texts.h).
//
// A row the index cannot compare as SQLite does (a BLOB, a number or a NUL in a
// text, text that is not UTF-8 or holds U+FFFE or U+FFFF, a modified_at that is not
// an integer) is set aside: the index keeps only its id, and the caller has SQLite
// answer for those rows alone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/search_index/lowered_texts.h"

namespace shelvora {

// One present row as the index takes it in.
struct IndexedRow {
  std::int64_t id;
  std::string_view path;
  std::string_view filename;
  std::optional<std::string_view> extension;
  std::int64_t modified_at;
};

class FileSearchIndex {
 public:
  class Builder;
  class FolderFilter;

  std::size_t row_count() const { return folder_.size(); }
  std::size_t folder_count() const { return parent_.size(); }
  // The ids of the present rows the index set aside, in row id order.
  const std::vector<std::int64_t>& set_aside() const { return set_aside_; }

  // False for a prepared query the index leaves to SQLite: one with a NUL, U+FFFE or
  // U+FFFF, which SQLite's LIKE reads differently from UTF-8.
  static bool serves(std::string_view prepared_query);

  // Which folders lie under a folder list, worked out once for the list. Folders are
  // compared as the statement does: a path equal to the folder or continuing it after
  // a separator, byte for byte, trailing separators ignored; an empty list admits no row.
  FolderFilter filter(const std::vector<std::string>& folders) const;

  // The ids of up to limit rows admitted by the filter whose lowered path, name or
  // extension holds prepared_query (taken literally), in the search's order. Set-aside
  // rows are not among them.
  std::vector<std::int64_t> find(std::string_view prepared_query, const FolderFilter& filter, std::size_t limit) const;

  // Heap bytes held, counted from the containers' capacities.
  std::size_t memory_bytes() const;

  // Whether every offset, count and link lies where searching reads it, for an index
  // read back from a file (file_search_index_file.h) that may have been damaged.
  bool well_formed() const;

 private:
  friend struct FileSearchIndexCodec;                   // writes and reads the members below
  static constexpr std::uint32_t kWhole = 0x80000000u;  // folder_ flag: index into whole_
  static constexpr std::uint16_t kNoExtension = 0;
  struct Whole {  // a row whose name is not its path's tail
    std::string path;
    std::string filename;
    std::uint32_t row = 0;  // its place in the search's order
  };

  std::int64_t id(std::size_t row) const { return wide_ids_.empty() ? id_base_ + narrow_ids_[row] : wide_ids_[row]; }
  std::uint16_t extension_of(std::size_t row) const {
    return wide_extension_.empty() ? narrow_extension_[row] : wide_extension_[row];
  }
  // Takes each row's extension id, in one byte when all fit.
  void set_extension_ids(const std::vector<std::uint16_t>& ids);
  std::string_view name(std::size_t row) const {
    return std::string_view(names_).substr(name_start_[row], name_start_[row + 1] - name_start_[row] - 1);
  }
  std::string_view component(std::size_t folder) const {
    return std::string_view(components_)
        .substr(component_start_[folder], component_start_[folder + 1] - component_start_[folder] - 1);
  }
  // The texts a search compares, ignoring ASCII case: lowered where lowering changes
  // more than ASCII letters, else as stored.
  std::string_view searched_component(std::size_t folder) const {
    const auto lowered = lowered_components_.of(static_cast<std::uint32_t>(folder));
    return lowered ? *lowered : component(folder);
  }
  std::string_view searched_name(std::size_t row) const {
    const auto lowered = lowered_names_.of(static_cast<std::uint32_t>(row));
    return lowered ? *lowered : name(row);
  }
  // Fills the lowered texts from the stored ones, once built or read back.
  void derive_lowered_texts();
  // The folder whose path is text, if the tree holds it.
  std::optional<std::uint32_t> folder_of(std::string_view text) const;
  bool admitted(const FolderFilter& filter, std::size_t row) const;
  // Per folder, for a fragment with a separator: kFolderHoldsFragment when the folder's
  // path holds it, kNameMayComplete when the path ends with all of it before its last
  // separator.
  static constexpr std::uint8_t kFolderHoldsFragment = 1, kNameMayComplete = 2;
  std::vector<std::uint8_t> mark_folders_across(std::string_view fragment) const;
  template <class RowMatches>
  std::vector<std::int64_t> walk(const FolderFilter& filter, std::size_t limit, RowMatches row_matches) const;

  // Rows, in the search's order.
  std::int64_t id_base_ = 0;
  std::vector<std::uint32_t> narrow_ids_;  // id - id_base_, while every id fits
  std::vector<std::int64_t> wide_ids_;     // else the ids themselves
  std::vector<std::uint32_t> folder_;      // index into the folders, or kWhole | index into whole_
  // Index into extensions_, kNoExtension for NULL: one byte while every id fits, as
  // it does wherever there are fewer than 256 extensions, else two.
  std::vector<std::uint8_t> narrow_extension_;
  std::vector<std::uint16_t> wide_extension_;
  std::vector<std::uint32_t> name_start_;  // and one more: where each name starts in names_
  std::string names_;                      // every row's name and a separator (empty for whole rows)
  std::vector<Whole> whole_;
  std::vector<std::string> extensions_;  // [0] stands for NULL

  // Folders, breadth first, each folder's children together and ordered by
  // component, so a parent comes before its children and parent_ never decreases.
  std::vector<std::uint32_t> parent_;           // parent + 1; 0 for a folder at the top
  std::vector<std::uint32_t> component_start_;  // and one more: where each component starts
  std::string components_;                      // every folder's last component and a separator

  std::vector<std::int64_t> set_aside_;

  // Derived from the above.
  LoweredTexts lowered_components_, lowered_names_;
  std::vector<std::string> lowered_extensions_;  // each extension lowered in full
};

class FileSearchIndex::FolderFilter {
 public:
  bool admits_none() const { return listed_.empty(); }

 private:
  friend class FileSearchIndex;
  enum : std::uint8_t { kOut = 0, kIn = 1, kNamedFile = 2 };
  std::vector<std::uint8_t> state_;                                 // per folder
  std::vector<std::pair<std::uint32_t, std::string>> named_files_;  // a listed path naming a file
  std::vector<std::string> listed_;                                 // without trailing slashes
};

class FileSearchIndex::Builder {
 public:
  Builder();
  ~Builder();
  void add(const IndexedRow& row);
  // A present row the index leaves to SQLite.
  void set_aside(std::int64_t id);
  FileSearchIndex finish();

 private:
  struct Pending;
  std::unique_ptr<Pending> pending_;
};

}  // namespace shelvora
