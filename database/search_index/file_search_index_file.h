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

// The index file's layout, the one description writer and reader share: this
// header, then every section's bytes where the header places it, one after another,
// each the elements of one of the index's members as they lie in memory. A file whose
// magic, version, header size or byte order differs (one of an earlier layout, or
// from a machine of another byte order) is not read: the index is built anew.
inline constexpr std::uint32_t kKeptIndexVersion = 2;  // 1: each section's length before it, no header

struct KeptIndexSection {
  std::uint64_t offset_bytes = 0;  // from the file's start
  std::uint64_t length_bytes = 0;
};

struct KeptIndexHeader {
  char magic[8];               // "SHVFSIDX"
  std::uint32_t version;       // kKeptIndexVersion
  std::uint32_t header_bytes;  // sizeof(KeptIndexHeader)
  std::uint64_t byte_order;    // 0x0102030405060708 as the writer stores it
  std::int64_t id_base;        // the ids of narrow_ids count from it
  // Rows, in the search's order.
  KeptIndexSection narrow_ids, wide_ids, folder, extension, name_start, names;
  // Rows whose name is not their path's tail: their places, the lengths of their
  // texts (path, filename, ...) and the texts.
  KeptIndexSection whole_rows, whole_text_lengths, whole_texts;
  // The extensions' lengths and texts; the first stands for NULL.
  KeptIndexSection extension_lengths, extension_texts;
  // Folders: parents, where each component starts, the components.
  KeptIndexSection parent, component_start, components;
  KeptIndexSection set_aside;
};
static_assert(sizeof(KeptIndexHeader) == 32 + 15 * sizeof(KeptIndexSection), "no padding inside the header");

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
