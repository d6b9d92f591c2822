/*
 * Packs an entry's texts into one unbroken run of bytes and rebuilds views of them on request. add
 * leaves out a text that another one already ends with and notes the choice in the record's flags,
 * which operator[] reads back. Both must agree on the byte order path, filename, extension. Blocks
 * are added but never resized, so the records' pointers stay good while the list grows.
 */
#include "database/file_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace shelvora {

namespace {

constexpr std::uint8_t kHasExtension = 1;
constexpr std::uint8_t kFilenameStored = 2;   // else it is the end of the path
constexpr std::uint8_t kExtensionStored = 4;  // else it is the end of the filename

// Large enough that the blocks cost nothing per entry, small enough to waste little
// at the end of the last one.
constexpr std::size_t kBlockLength = 256 * 1024;

// add measures its texts here before it reserves room or appends a record, so a text too long for
// 32 bits throws with the list unchanged.
std::uint32_t length_of(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("file entry text too long");
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace

FileEntry FileEntryView::to_entry() const {
  return FileEntry{std::string(path), std::string(filename),
                   extension ? std::optional<std::string>(std::string(*extension)) : std::nullopt, size_bytes,
                   modified_at};
}

FileList::FileList(const std::vector<FileEntry>& entries) {
  for (const FileEntry& entry : entries) add(entry);
}

// What is left of a block is given up when a request does not fit. With 10 bytes free, a request
// for 60 starts a block of 262144 and leaves 262084 free.
char* FileList::reserve_text(std::size_t length) {
  if (length > free_length_) {
    const std::size_t block_length = std::max(length, kBlockLength);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_length));
    free_ = blocks_.back().get();
    free_length_ = block_length;
  }
  char* text = free_;
  free_ += length;
  free_length_ -= length;
  return text;
}

void FileList::add(const FileEntryView& entry) {
  Record record{};
  record.path_length = length_of(entry.path);
  record.filename_length = length_of(entry.filename);
  record.size_bytes = entry.size_bytes;
  record.modified_at = entry.modified_at;
  std::size_t text_length = entry.path.size();
  // For path "/a/b.TXT", filename "b.TXT" and extension "txt" the filename needs no copy but the
  // extension differs in case, so 8 + 3 bytes are stored.
  if (!entry.path.ends_with(entry.filename)) {
    record.flags |= kFilenameStored;
    text_length += entry.filename.size();
  }
  if (entry.extension) {
    record.flags |= kHasExtension;
    record.extension_length = length_of(*entry.extension);
    if (!entry.filename.ends_with(*entry.extension)) {
      record.flags |= kExtensionStored;
      text_length += entry.extension->size();
    }
  }
  char* text = reserve_text(text_length);
  record.text = text;
  auto copy = [&](std::string_view part) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!part.empty()) std::memcpy(text, part.data(), part.size());
    text += part.size();
  };
  copy(entry.path);
  if (record.flags & kFilenameStored) copy(entry.filename);
  if (record.flags & kExtensionStored) copy(*entry.extension);
  records_.push_back(record);
}

FileEntryView FileList::operator[](std::size_t i) const {
  const Record& record = records_[i];
  const std::string_view path(record.text, record.path_length);
  const char* stored = record.text + record.path_length;
  std::string_view filename;
  if (record.flags & kFilenameStored) {
    filename = std::string_view(stored, record.filename_length);
    stored += record.filename_length;
  } else {
    filename = path.substr(path.size() - record.filename_length);
  }
  std::optional<std::string_view> extension;
  if (record.flags & kHasExtension) {
    extension = (record.flags & kExtensionStored) ? std::string_view(stored, record.extension_length)
                                                  : filename.substr(filename.size() - record.extension_length);
  }
  return {path, filename, extension, record.size_bytes, record.modified_at};
}

}  // namespace shelvora
