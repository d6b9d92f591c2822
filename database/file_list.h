#pragma once
// The walk's result held compactly: an entry's texts packed into large shared
// blocks and a fixed 40-byte record per entry, about half of what a vector of
// FileEntry takes. Entries are read back as views into the list, which must
// outlive them.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "database/file_entry.h"

namespace shelvora {

struct FileEntryView {
  std::string_view path;
  std::string_view filename;
  std::optional<std::string_view> extension;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_at = 0;

  FileEntryView() = default;
  FileEntryView(std::string_view path_text, std::string_view filename_text,
                std::optional<std::string_view> extension_text, std::uint64_t size, std::int64_t modified)
      : path(path_text), filename(filename_text), extension(extension_text), size_bytes(size), modified_at(modified) {}
  // NOLINTNEXTLINE(google-explicit-constructor): an entry reads as a view of itself
  FileEntryView(const FileEntry& entry)
      : path(entry.path),
        filename(entry.filename),
        extension(entry.extension ? std::optional<std::string_view>(*entry.extension) : std::nullopt),
        size_bytes(entry.size_bytes),
        modified_at(entry.modified_at) {}

  FileEntry to_entry() const;
};

class FileList {
 public:
  FileList() = default;
  explicit FileList(const std::vector<FileEntry>& entries);
  FileList(FileList&&) = default;
  FileList& operator=(FileList&&) = default;

  void add(const FileEntryView& entry);
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  FileEntryView operator[](std::size_t i) const;
  std::string_view path(std::size_t i) const { return {records_[i].text, records_[i].path_length}; }

  class Iterator {
   public:
    Iterator(const FileList& list, std::size_t i) : list_(&list), i_(i) {}
    FileEntryView operator*() const { return (*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return i_ == other.i_; }

   private:
    const FileList* list_;
    std::size_t i_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  // The filename and the extension are stored only when they are not already the
  // end of the path (the filename) or of the filename (the extension, when it needed
  // no lower-casing), which is nearly always.
  struct Record {
    const char* text;
    std::uint32_t path_length;
    std::uint32_t filename_length;
    std::uint32_t extension_length;
    std::uint8_t flags;
    std::uint64_t size_bytes;
    std::int64_t modified_at;
  };
  char* reserve_text(std::size_t length);

  std::deque<Record> records_;  // grows without moving what it holds
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t free_length_ = 0;
};

}  // namespace shelvora
