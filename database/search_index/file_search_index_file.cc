#include "database/search_index/file_search_index_file.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/path_text.h"
#include "base/regular_file.h"
#include "database/commit_count.h"
#include "database/statement.h"

namespace shelvora {

namespace {

constexpr std::string_view kIndexMagic = "SHVFSIDX";
constexpr std::string_view kSealMagic = "SHVSEAL1";
// A file is read back only where it was written with the same byte order.
constexpr std::uint64_t kByteOrder = 0x0102030405060708u;
constexpr std::size_t kLongestSeal = 512;

std::uint32_t crc_of(std::uint32_t crc, const char* bytes, std::size_t n) {
  while (n > 0) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(n, std::size_t{1} << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(bytes), piece));
    bytes += piece;
    n -= piece;
  }
  return crc;
}

// Bytes read in order; every length read is held against remaining() before anything
// is allocated for it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool read(char* into, std::size_t n) = 0;
  virtual std::uint64_t remaining() const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  bool read(char* into, std::size_t n) override {
    if (n > bytes_.size()) return false;
    std::copy_n(bytes_.data(), n, into);
    bytes_.remove_prefix(n);
    return true;
  }
  std::uint64_t remaining() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

// The index file, its checksum taken as it is read.
class FileSource final : public ByteSource {
 public:
  FileSource(FilePtr file, std::uint64_t bytes) : file_(std::move(file)), remaining_(bytes) {}
  bool read(char* into, std::size_t n) override {
    if (n > remaining_ || std::fread(into, 1, n, file_.get()) != n) return false;
    crc_ = crc_of(crc_, into, n);
    remaining_ -= n;
    return true;
  }
  std::uint64_t remaining() const override { return remaining_; }
  bool at_end() { return remaining_ == 0 && std::fgetc(file_.get()) == EOF; }
  std::uint32_t checksum() const { return crc_; }

 private:
  FilePtr file_;
  std::uint64_t remaining_;
  std::uint32_t crc_ = 0;
};

class FileSink {
 public:
  explicit FileSink(const std::filesystem::path& file) : out_(file, std::ios::binary | std::ios::trunc) {}
  void write(const char* bytes, std::size_t n) {
    out_.write(bytes, static_cast<std::streamsize>(n));
    crc_ = crc_of(crc_, bytes, n);
    bytes_ += n;
  }
  bool close() {
    out_.close();
    return !out_.fail();
  }
  KeptIndex kept() const { return KeptIndex{bytes_, crc_}; }

 private:
  std::ofstream out_;
  std::uint64_t bytes_ = 0;
  std::uint32_t crc_ = 0;
};

template <class T>
void put_value(FileSink& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool take_value(ByteSource& in, T& value) {
  return in.read(reinterpret_cast<char*>(&value), sizeof value);
}

// A section's bytes: its elements as they lie in memory.
template <class Container>
std::uint64_t bytes_of(const Container& items) {
  return items.size() * sizeof(items[0]);
}

template <class Container>
void put_section(FileSink& out, const Container& items) {
  out.write(reinterpret_cast<const char*>(items.data()), static_cast<std::size_t>(bytes_of(items)));
}

// Reads a section of `bytes` bytes, held against what remains before anything is
// allocated for it.
template <class Container>
bool take_section(ByteSource& in, std::uint64_t bytes, Container& items) {
  constexpr std::size_t kSize = sizeof(items[0]);
  if (bytes % kSize != 0 || bytes > in.remaining()) return false;
  items.resize(static_cast<std::size_t>(bytes / kSize));
  return in.read(reinterpret_cast<char*>(items.data()), static_cast<std::size_t>(bytes));
}

// Texts as their lengths and the texts one after another.
void flatten(const std::vector<std::string_view>& texts, std::vector<std::uint32_t>& lengths, std::string& joined) {
  for (std::string_view text : texts) {
    lengths.push_back(static_cast<std::uint32_t>(text.size()));
    joined.append(text);
  }
}

bool unflatten(const std::vector<std::uint32_t>& lengths, const std::string& joined, std::vector<std::string>& texts) {
  std::uint64_t total = 0;
  for (std::uint32_t length : lengths) total += length;
  if (total != joined.size()) return false;
  texts.clear();
  texts.reserve(lengths.size());
  std::size_t at = 0;
  for (std::uint32_t length : lengths) {
    texts.push_back(joined.substr(at, length));
    at += length;
  }
  return true;
}

// Writes through fill into a file beside target, then renames it into place, so a
// reader finds the old file or the new one whole, never a part.
template <class Fill>
Status write_aside(const std::filesystem::path& target, Fill fill) {
  // A name no other writer takes: random across processes, the thread's own within one.
  std::filesystem::path part = target;
  part += "." + std::to_string(std::random_device{}()) + "-" +
          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + ".part";
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return fail(error.message());
  FileSink out(part);
  fill(out);
  if (!out.close()) {
    std::filesystem::remove(part, error);
    return fail("cannot write " + utf8_from_path(part));
  }
  std::filesystem::rename(part, target, error);
  if (error) {
    std::filesystem::remove(part, error);
    return fail(error.message());
  }
  return {};
}

std::filesystem::path seal_path(const std::filesystem::path& file) {
  std::filesystem::path seal = file;
  return seal += ".seal";
}

}  // namespace

// Reads and writes FileSearchIndex's members.
struct FileSearchIndexCodec {
  // whole_ and extensions_, as the file holds them.
  struct FlatTexts {
    std::vector<std::uint16_t> extension;  // each row's extension id, two bytes in the file
    std::vector<std::uint32_t> whole_rows;
    std::vector<std::uint32_t> whole_text_lengths;  // each whole row's path, then its filename
    std::string whole_texts;
    std::vector<std::uint32_t> extension_lengths;
    std::string extension_texts;
  };

  // Every section with what it holds, in the file's order: the one list the writer
  // and the reader share. Index is FileSearchIndex, const or not.
  template <class Index, class Visit>
  static void for_each_section(KeptIndexHeader& h, Index& index, FlatTexts& flat, Visit visit) {
    visit(h.narrow_ids, index.narrow_ids_);
    visit(h.wide_ids, index.wide_ids_);
    visit(h.folder, index.folder_);
    visit(h.extension, flat.extension);
    visit(h.name_start, index.name_start_);
    visit(h.names, index.names_);
    visit(h.whole_rows, flat.whole_rows);
    visit(h.whole_text_lengths, flat.whole_text_lengths);
    visit(h.whole_texts, flat.whole_texts);
    visit(h.extension_lengths, flat.extension_lengths);
    visit(h.extension_texts, flat.extension_texts);
    visit(h.parent, index.parent_);
    visit(h.component_start, index.component_start_);
    visit(h.components, index.components_);
    visit(h.set_aside, index.set_aside_);
  }

  static void encode(const FileSearchIndex& index, FileSink& out) {
    FlatTexts flat;
    std::vector<std::string_view> whole_texts;
    for (const FileSearchIndex::Whole& whole : index.whole_) {
      flat.whole_rows.push_back(whole.row);
      whole_texts.push_back(whole.path);
      whole_texts.push_back(whole.filename);
    }
    flatten(whole_texts, flat.whole_text_lengths, flat.whole_texts);
    flat.extension.reserve(index.row_count());
    for (std::size_t row = 0; row < index.row_count(); ++row) flat.extension.push_back(index.extension_of(row));
    flatten(std::vector<std::string_view>(index.extensions_.begin(), index.extensions_.end()), flat.extension_lengths,
            flat.extension_texts);

    KeptIndexHeader header{};
    std::copy(kIndexMagic.begin(), kIndexMagic.end(), header.magic);
    header.version = kKeptIndexVersion;
    header.header_bytes = sizeof header;
    header.byte_order = kByteOrder;
    header.id_base = index.id_base_;
    std::uint64_t at = sizeof header;
    for_each_section(header, index, flat, [&](KeptIndexSection& section, const auto& items) {
      section = KeptIndexSection{at, bytes_of(items)};
      at += section.length_bytes;
    });
    put_value(out, header);
    for_each_section(header, index, flat, [&](KeptIndexSection&, const auto& items) { put_section(out, items); });
  }

  static std::optional<FileSearchIndex> decode(ByteSource& in) {
    const std::uint64_t total = in.remaining();
    KeptIndexHeader header{};
    if (!take_value(in, header) || std::string_view(header.magic, sizeof header.magic) != kIndexMagic ||
        header.version != kKeptIndexVersion || header.header_bytes != sizeof header ||
        header.byte_order != kByteOrder) {
      return std::nullopt;
    }
    FileSearchIndex index;
    index.id_base_ = header.id_base;
    FlatTexts flat;
    bool read = true;
    for_each_section(header, index, flat, [&](const KeptIndexSection& section, auto& items) {
      read = read && section.offset_bytes == total - in.remaining() && take_section(in, section.length_bytes, items);
    });
    std::vector<std::string> whole_texts;
    if (!read || in.remaining() != 0 || !unflatten(flat.whole_text_lengths, flat.whole_texts, whole_texts) ||
        !unflatten(flat.extension_lengths, flat.extension_texts, index.extensions_) ||
        whole_texts.size() != 2 * flat.whole_rows.size()) {
      return std::nullopt;
    }
    index.set_extension_ids(flat.extension);
    index.whole_.reserve(flat.whole_rows.size());
    for (std::size_t i = 0; i < flat.whole_rows.size(); ++i) {
      index.whole_.push_back(
          FileSearchIndex::Whole{std::move(whole_texts[2 * i]), std::move(whole_texts[2 * i + 1]), flat.whole_rows[i]});
    }
    if (!index.well_formed()) return std::nullopt;
    index.derive_lowered_texts();
    return index;
  }
};

namespace {

// The seal's bytes: the catalogue state, the index file's length and checksum, and
// the checksum of all that.
std::string seal_bytes(const CatalogueState& state, const KeptIndex& kept) {
  std::string bytes(kSealMagic);
  auto put = [&](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(kByteOrder);
  put(state.file.volume);
  put(state.file.file);
  put(state.file.size_bytes);
  put(state.header);
  put(state.largest_id);
  put(kept.bytes);
  put(kept.checksum);
  put(crc_of(0, bytes.data(), bytes.size()));
  return bytes;
}

// What a seal file holds, when it is one. Like the index, the seal is read only
// where it is a regular file of ours: a pipe, a device or a link put in its place
// counts as no seal, and is never waited on.
std::optional<std::pair<CatalogueState, KeptIndex>> read_seal(const std::filesystem::path& file) {
  const std::optional<std::string> bytes =
      read_regular_file(utf8_from_path(seal_path(file)), kLongestSeal, LastLink::refuse);
  if (!bytes) return std::nullopt;
  std::pair<CatalogueState, KeptIndex> sealed;
  auto& [state, kept] = sealed;
  MemorySource source(*bytes);
  std::string magic(kSealMagic.size(), '\0');
  std::uint64_t byte_order = 0;
  std::uint32_t checksum = 0;
  const bool read = source.read(magic.data(), magic.size()) && take_value(source, byte_order) &&
                    take_value(source, state.file.volume) && take_value(source, state.file.file) &&
                    take_value(source, state.file.size_bytes) && take_value(source, state.header) &&
                    take_value(source, state.largest_id) && take_value(source, kept.bytes) &&
                    take_value(source, kept.checksum) && take_value(source, checksum);
  if (!read || source.remaining() != 0 || *bytes != seal_bytes(state, kept)) return std::nullopt;
  return sealed;
}

}  // namespace

std::optional<CatalogueState> read_catalogue_state(CatalogueConnection& db) {
  const char* name = sqlite3_db_filename(db.get(), "main");
  if (!name || !*name) return std::nullopt;
  CatalogueState state;
  const auto header = catalogue_header(db);  // takes the shared lock first
  const auto identity = file_identity(name);
  if (!header || !identity) return std::nullopt;
  state.header = *header;
  state.file = *identity;
  auto largest = Statement::prepare(db, "SELECT max(id) FROM files");
  if (!largest) return std::nullopt;
  const auto row = largest->step();
  if (!row || !*row) return std::nullopt;
  state.largest_id = sqlite3_column_int64(largest->raw(), 0);
  return state;
}

std::filesystem::path kept_index_path(const std::filesystem::path& catalogue) {
  return catalogue.parent_path() / "cache" / "file_search_index";
}

Result<KeptIndex> write_kept_index(const std::filesystem::path& file, const FileSearchIndex& index) {
  std::error_code error;
  std::filesystem::remove(seal_path(file), error);
  // Parts left by a program that ended while writing (one still being written by
  // another process is then not kept: it only builds again at its next start).
  const std::string part_prefix = utf8_from_path(file.filename()) + ".";
  for (std::filesystem::directory_iterator at(file.parent_path(), error), end; !error && at != end;
       at.increment(error)) {
    const std::string name = utf8_from_path(at->path().filename());
    if (name.starts_with(part_prefix) && name.ends_with(".part")) {
      std::error_code ignored;
      std::filesystem::remove(at->path(), ignored);
    }
  }
  KeptIndex kept;
  auto written = write_aside(file, [&](FileSink& out) {
    FileSearchIndexCodec::encode(index, out);
    kept = out.kept();
  });
  if (!written) return std::unexpected(written.error());
  return kept;
}

Status write_kept_index_seal(const std::filesystem::path& file, const CatalogueState& state, const KeptIndex& kept) {
  const std::string bytes = seal_bytes(state, kept);
  return write_aside(seal_path(file), [&](FileSink& out) { out.write(bytes.data(), bytes.size()); });
}

bool kept_index_sealed_for(const std::filesystem::path& file, const CatalogueState& state) {
  const auto sealed = read_seal(file);
  return sealed && sealed->first == state;
}

std::optional<ReadBackIndex> read_kept_index(const std::filesystem::path& file, const CatalogueState& state) {
  const auto sealed = read_seal(file);
  if (!sealed || !(sealed->first == state)) return std::nullopt;
  const KeptIndex& kept = sealed->second;
  auto opened = open_regular_file(utf8_from_path(file), LastLink::refuse);
  if (!opened || opened->size_bytes != kept.bytes) return std::nullopt;
  FileSource source(std::move(opened->file), kept.bytes);
  auto index = FileSearchIndexCodec::decode(source);
  if (!index || !source.at_end() || source.checksum() != kept.checksum) return std::nullopt;
  return ReadBackIndex{std::move(*index), kept};
}

void remove_kept_index(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::remove(seal_path(file), error);
  std::filesystem::remove(file, error);
}

std::optional<FileSearchIndex> decode_file_search_index(std::string_view bytes) {
  MemorySource source(bytes);
  return FileSearchIndexCodec::decode(source);
}

}  // namespace shelvora
