#pragma once
// The file search held in memory: every present row's path, name and extension,
// ordered as the search orders its hits (modified_at newest first, then filename in
// byte order, then row id, the order SQLite gives rows that tie on both), so that a
// search walks the rows in that order and stops at the 250th hit.
//
// Paths are kept as a folder (shared by every file in it) and the name after the last
// '/'. Rows whose name is not their path's tail, as another program may write them,
// keep their texts whole. A catalogue with a value the index cannot compare as SQLite
// does (a BLOB or a NUL in a text, text that is not UTF-8, a modified_at that is not
// an integer) is not indexed at all: the statement answers for it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

  // False when the catalogue held a row the index cannot answer for.
  bool usable() const { return usable_; }
  std::size_t row_count() const { return ids_.size(); }
  // False for a prepared query the index leaves to the statement: one with a NUL,
  // U+FFFE or U+FFFF, which SQLite's LIKE reads differently from UTF-8.
  static bool serves(std::string_view prepared_query);

  // The ids of up to limit present rows under the folders (all rows when the list is
  // empty) whose path, name or extension matches '%' + prepared_query + '%', in the
  // search's order. Folders are compared as the statement does: a path equal to the
  // folder or continuing it after a '/', byte for byte, trailing slashes ignored.
  std::vector<std::int64_t> find(std::string_view prepared_query, const std::vector<std::string>& folders,
                                 std::size_t limit) const;

  // Heap bytes held, counted from the containers' capacities.
  std::size_t memory_bytes() const;

 private:
  struct Whole {  // a row whose name is not its path's tail
    std::string path;
    std::string filename;
  };
  static constexpr std::uint32_t kWhole = 0x80000000u;  // folder_ flag: index into whole_
  static constexpr std::uint32_t kNoExtension = 0;

  std::string_view name(std::size_t row) const {
    return std::string_view(names_).substr(name_start_[row], name_start_[row + 1] - name_start_[row] - 1);
  }
  std::vector<std::uint8_t> folders_under(const std::vector<std::string>& listed) const;
  bool whole_row_under(const Whole& row, const std::vector<std::string>& listed) const;
  template <class RowMatches>
  std::vector<std::int64_t> walk(const std::vector<std::string>& listed, std::size_t limit,
                                 RowMatches row_matches) const;

  bool usable_ = true;
  std::vector<std::int64_t> ids_;          // per row, in the search's order
  std::vector<std::uint32_t> folder_;      // per row: index into folders_, or kWhole | index into whole_
  std::vector<std::uint32_t> extension_;   // per row: index into extensions_, kNoExtension for NULL
  std::vector<std::uint32_t> name_start_;  // per row and one more: where its name starts in names_
  std::string names_;                      // every row's name followed by '/' (empty for whole rows)
  std::vector<std::string> folders_;       // a path without its last '/' and name
  std::vector<std::string> extensions_;    // [0] stands for NULL
  std::vector<Whole> whole_;
};

class FileSearchIndex::Builder {
 public:
  Builder();
  ~Builder();
  void add(const IndexedRow& row);
  // A row the index cannot answer for: the index built will not be usable.
  void refuse() { refused_ = true; }
  FileSearchIndex finish();

 private:
  struct Pending;
  std::unique_ptr<Pending> pending_;
  bool refused_ = false;
};

}  // namespace shelvora
