#pragma once
// The search index kept in a file between runs: a program that starts on a catalogue
// nobody has changed since reads its index back instead of building it (on 1M files,
// tens of milliseconds against one or two seconds).
//
// Two files in the catalogue's cache folder: the index, and a small seal naming the
// catalogue state the index reflects and the index file's length and checksum. Each
// is written aside and renamed into place, the index before its seal; the seal alone
// is written again when commits that change no searched column move the catalogue
// on. An index is read back only when its seal names the catalogue as it is now, its
// checksum holds and its structure is sound (FileSearchIndex::well_formed): a stale
// or damaged file is built anew, never read out of bounds.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/file_identity.h"
#include "database/search_index/file_search_index.h"
#include "database/sqlite_handle.h"

namespace shelvora {

// What tells one committed state of a catalogue file from another.
struct CatalogueState {
  FileIdentity file;                       // which file, and its size
  std::array<std::uint8_t, 100> header{};  // its header: the commit count, page count, schema cookie, ...
  std::int64_t largest_id = 0;             // of any row in files; 0 for none
  bool operator==(const CatalogueState& other) const {
    return file.same_file(other.file) && file.size_bytes == other.file.size_bytes && header == other.header &&
           largest_id == other.largest_id;
  }
};

// Read inside the caller's read transaction. Nothing in WAL mode or when the file
// cannot be read.
std::optional<CatalogueState> read_catalogue_state(CatalogueConnection& db);

// Where the index of the catalogue at this path is kept: cache/file_search_index
// beside it; its seal has the same name and ".seal".
std::filesystem::path kept_index_path(const std::filesystem::path& catalogue);

// The index file as written.
struct KeptIndex {
  std::uint64_t bytes = 0;
  std::uint32_t checksum = 0;  // CRC-32 of every byte
};

// Writes the index to its file (creating the cache folder); the file's seal, if any,
// no longer matches it.
Result<KeptIndex> write_kept_index(const std::filesystem::path& file, const FileSearchIndex& index);

// Seals the index file as written (kept) as reflecting the catalogue in state.
Status write_kept_index_seal(const std::filesystem::path& file, const CatalogueState& state, const KeptIndex& kept);

struct ReadBackIndex {
  FileSearchIndex index;
  KeptIndex kept;
};
// Whether the seal of the index kept in file names state (the index itself unread).
bool kept_index_sealed_for(const std::filesystem::path& file, const CatalogueState& state);

// The index kept in file, when its seal names state and the file is sound.
std::optional<ReadBackIndex> read_kept_index(const std::filesystem::path& file, const CatalogueState& state);

// Removes the index file and its seal; nothing to do when there are none.
void remove_kept_index(const std::filesystem::path& file);

// An index from the bytes of an index file, its structure checked but no checksum
// (for the fuzzer).
std::optional<FileSearchIndex> decode_file_search_index(std::string_view bytes);

}  // namespace shelvora
