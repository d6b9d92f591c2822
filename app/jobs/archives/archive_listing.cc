#include "app/jobs/archives/archive_listing.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/jobs/archives/utf8_names.h"
#include "base/regular_file.h"
#include "base/utf8.h"

namespace shelvora {

namespace {

constexpr std::size_t kReadBlockBytes = 64 * 1024;

// Where the reader takes the archive's bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next bytes, at *bytes, valid until the next call; 0 at the end, -1 on failure.
  virtual std::int64_t read(const void** bytes) = 0;
  // As fseek: the new position, or -1.
  virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
};

// A zip or an ISO image is read by seeking to each entry's header and reading a
// little there: after a seek the reads start small and grow while they go on in
// order, so that listing a zip of many small entries reads a few KiB per entry,
// not a whole block.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::int64_t read(const void** bytes) override {
    const std::size_t got = std::fread(block_.data(), 1, next_read_, file_);
    if (got == 0 && std::ferror(file_)) return -1;
    next_read_ = std::min(next_read_ * 2, block_.size());
    *bytes = block_.data();
    return static_cast<std::int64_t>(got);
  }
  std::int64_t seek(std::int64_t offset, int whence) override {
    next_read_ = kFirstRead;
    return seek_file(file_, offset, whence);
  }

 private:
  static constexpr std::size_t kFirstRead = 4096;
  std::FILE* file_;
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(kReadBlockBytes);
  std::size_t next_read_ = kReadBlockBytes;
};

// Hands out the bytes in place, a block at a time.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int64_t read(const void** bytes) override {
    const std::size_t n = std::min(kReadBlockBytes, bytes_.size() - position_);
    *bytes = bytes_.data() + position_;
    position_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t seek(std::int64_t offset, int whence) override {
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? static_cast<std::int64_t>(position_)
                                                   : static_cast<std::int64_t>(bytes_.size());
    const std::int64_t to = base + offset;
    if (to < 0 || to > static_cast<std::int64_t>(bytes_.size())) return -1;
    position_ = static_cast<std::size_t>(to);
    return to;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// One listing's state, shared with the reader's callbacks.
struct Reading {
  ByteSource* source;
  const std::atomic<bool>* stop_requested;
  std::chrono::steady_clock::time_point deadline;
  std::optional<ArchiveEnd> bound;  // the first bound reached, once reached

  // Whether a stop request or the time bound ends the listing now.
  bool must_end() {
    if (bound) return true;
    if (stop_requested->load()) {
      bound = ArchiveEnd::stopped;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      bound = ArchiveEnd::too_long;
    }
    return bound.has_value();
  }
};

// The reader asks for bytes here, also while it unpacks inside one call (a skip over
// compressed contents): a stop or the time bound fails the read, which ends the call.
la_ssize_t read_block(struct archive* a, void* data, const void** buffer) {
  Reading& reading = *static_cast<Reading*>(data);
  if (reading.must_end()) {
    archive_set_error(a, ECANCELED, "listing ended by a bound");
    return ARCHIVE_FATAL;
  }
  const std::int64_t got = reading.source->read(buffer);
  if (got < 0) {
    archive_set_error(a, EIO, "read error");
    return ARCHIVE_FATAL;
  }
  return static_cast<la_ssize_t>(got);
}

la_int64_t seek_to(struct archive*, void* data, la_int64_t offset, int whence) {
  const std::int64_t at = static_cast<Reading*>(data)->source->seek(offset, whence);
  return at < 0 ? ARCHIVE_FATAL : at;
}

struct ArchiveFreer {
  void operator()(struct archive* a) const noexcept { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveFreer>;

// The formats of the listed endings (cpio too: a .tar may hold one, and the tools
// that read tars read it), and the compressions of the compressed tars. No filter
// that runs an outside program is enabled.
ArchiveReader make_reader() {
  ArchiveReader a(archive_read_new());
  if (!a) return a;
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_bzip2(a.get());
  archive_read_support_filter_xz(a.get());
  archive_read_support_filter_zstd(a.get());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_cpio(a.get());
  archive_read_support_format_iso9660(a.get());
  archive_read_support_format_cab(a.get());
  return a;
}

// The name as UTF-8 (see the header). The reader's conversion is taken only when it
// gives valid UTF-8.
std::string entry_name(struct archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry); utf8 && is_valid_utf8(utf8)) return utf8;
  if (const char* stored = archive_entry_pathname(entry)) return utf8_text_lossy(stored);
  return {};
}

// Where walking past an entry's contents means unpacking them (a compressed tar),
// the contents are read here block by block, so that the bytes unpacked, the time
// and a stop are checked between blocks. False when the listing must end.
bool read_past_contents(struct archive* a, Reading& reading, const ArchiveLimits& limits, std::uint64_t& unpacked,
                        ArchiveListing& out) {
  int empty_reads = 0;
  while (true) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int rc = archive_read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return true;
    if (rc == ARCHIVE_FATAL) {
      out.end = reading.bound.value_or(ArchiveEnd::damaged);
      if (out.end == ArchiveEnd::damaged) out.problem = archive_error_string(a) ? archive_error_string(a) : "";
      return false;
    }
    if (rc < ARCHIVE_WARN) return true;  // this entry's contents cannot be read; the next header may be
    unpacked += size;
    if (unpacked > limits.max_unpacked_bytes) {
      out.end = ArchiveEnd::too_many_bytes;
      return false;
    }
    empty_reads = size == 0 ? empty_reads + 1 : 0;
    if (empty_reads > limits.max_reads_without_progress) {
      out.end = ArchiveEnd::damaged;
      out.problem = "the reader makes no progress";
      return false;
    }
    if (reading.must_end()) {
      out.end = *reading.bound;
      return false;
    }
  }
}

bool contents_are_unpacked_to_skip(struct archive* a) { return archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE; }

ArchiveListing list_from(ByteSource& source, const std::atomic<bool>& stop_requested, const ArchiveLimits& limits) {
  const Utf8NamesForThisThread utf8_names;
  ArchiveListing out;
  Reading reading{&source, &stop_requested, std::chrono::steady_clock::now() + limits.max_time, std::nullopt};
  ArchiveReader reader = make_reader();
  if (!reader) {
    out.end = ArchiveEnd::damaged;
    out.problem = "out of memory";
    return out;
  }
  struct archive* a = reader.get();
  archive_read_set_callback_data(a, &reading);
  archive_read_set_read_callback(a, read_block);
  archive_read_set_seek_callback(a, seek_to);
  if (archive_read_open1(a) != ARCHIVE_OK) {
    out.end = reading.bound.value_or(ArchiveEnd::damaged);
    if (const char* text = archive_error_string(a)) out.problem = text;
    return out;
  }

  std::size_t entries_read = 0;
  std::uint64_t unpacked = 0;
  int reads_without_progress = 0;
  la_int64_t last_position = -1;
  std::string last_name;
  while (true) {
    if (reading.must_end()) {
      out.end = *reading.bound;
      break;
    }
    if (entries_read >= limits.max_entries) {
      out.end = ArchiveEnd::too_many_entries;
      break;
    }
    struct archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc == ARCHIVE_FATAL) {
      out.end = reading.bound.value_or(ArchiveEnd::damaged);
      if (out.end == ArchiveEnd::damaged) out.problem = archive_error_string(a) ? archive_error_string(a) : "";
      break;
    }
    const la_int64_t position = archive_filter_bytes(a, -1);
    const bool moved = position != last_position;
    last_position = position;
    if (rc < ARCHIVE_WARN) {  // ARCHIVE_RETRY or ARCHIVE_FAILED: no entry this time
      if (!moved && ++reads_without_progress > limits.max_reads_without_progress) {
        out.end = ArchiveEnd::damaged;
        out.problem = "the reader makes no progress";
        break;
      }
      continue;
    }
    ++entries_read;
    std::string name = entry_name(entry);
    // A reader that repeats itself gives the same entry again from the same place.
    if (!moved && name == last_name) {
      if (++reads_without_progress > limits.max_reads_without_progress) {
        out.end = ArchiveEnd::damaged;
        out.problem = "the reader makes no progress";
        break;
      }
    } else {
      reads_without_progress = 0;
    }
    last_name = name;
    if (archive_entry_filetype(entry) == AE_IFREG && !name.empty()) {
      std::optional<std::int64_t> size;
      // A damaged header can give a negative size: it says nothing then.
      if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) size = archive_entry_size(entry);
      out.entries.push_back(ArchiveEntry{std::move(name), size});
    }
    if (contents_are_unpacked_to_skip(a) && !read_past_contents(a, reading, limits, unpacked, out)) break;
  }
  if (out.end == ArchiveEnd::stopped || out.end == ArchiveEnd::too_long) out.problem.clear();
  return out;
}

}  // namespace

bool archives_can_be_read() { return true; }

ArchiveListing list_archive_file(std::string_view path, const std::atomic<bool>& stop_requested,
                                 const ArchiveLimits& limits) {
  auto file = open_regular_file(path);
  if (!file) return ArchiveListing{{}, ArchiveEnd::unopened, file.error().text};
  // The source asks for whole blocks: the stream's own buffer would only copy them.
  std::setvbuf(file->file.get(), nullptr, _IONBF, 0);
  FileSource source(file->file.get());
  return list_from(source, stop_requested, limits);
}

ArchiveListing list_archive_bytes(std::span<const std::uint8_t> bytes, const std::atomic<bool>& stop_requested,
                                  const ArchiveLimits& limits) {
  MemorySource source(bytes);
  return list_from(source, stop_requested, limits);
}

}  // namespace shelvora
