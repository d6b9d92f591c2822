/*
 * Builds archives in memory by driving libarchive's writer, whose output callback appends each
 * block to a string. A form is mapped to a format, a filter and a file ending; the writer is then
 * configured, opened, fed one entry after another and closed. Each writer step passes through one
 * check that turns a failure into an exception, and the writer is freed on both ways out. Writing
 * to disk only stores the finished string.
 */
#include "tests/archives/archive_files.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "app/jobs/archives/utf8_names.h"
#include "base/utf8.h"

namespace shelvora {

namespace {

struct FormWriting {
  int format;
  int filter;
  const char* ending;
};

// The tar forms differ in header dialect as well as in compression: GNU for plain and zstd,
// restricted pax for gzip and xz, ustar for bzip2.
FormWriting writing_of(ArchiveForm form) {
  switch (form) {
    case ArchiveForm::zip: return {ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, "zip"};
    case ArchiveForm::seven_zip: return {ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, "7z"};
    case ArchiveForm::tar: return {ARCHIVE_FORMAT_TAR_GNUTAR, ARCHIVE_FILTER_NONE, "tar"};
    case ArchiveForm::tar_gz: return {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, "tar.gz"};
    case ArchiveForm::tar_bz2: return {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2, "tar.bz2"};
    case ArchiveForm::tar_xz: return {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_XZ, "tar.xz"};
    case ArchiveForm::tar_zst: return {ARCHIVE_FORMAT_TAR_GNUTAR, ARCHIVE_FILTER_ZSTD, "tar.zst"};
    case ArchiveForm::iso: return {ARCHIVE_FORMAT_ISO9660, ARCHIVE_FILTER_NONE, "iso"};
    case ArchiveForm::cpio: return {ARCHIVE_FORMAT_CPIO_POSIX, ARCHIVE_FILTER_NONE, "cpio"};
  }
  return {};
}

// Returning the full length tells libarchive that the whole block was taken; a negative value
// would report a failure.
la_ssize_t append(struct archive*, void* data, const void* buffer, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// libarchive's codes fall as they get worse, so a warning passes and only codes below ARCHIVE_WARN
// throw.
void check(struct archive* a, int rc, const std::string& what) {
  if (rc < ARCHIVE_WARN) {
    throw std::runtime_error("archive writer: " + what + ": " +
                             (archive_error_string(a) ? archive_error_string(a) : "no text"));
  }
}

// The size has to be set before the header is written, since the data that follows is counted
// against it.
void write_entry(struct archive* a, const FixtureEntry& e) {
  struct archive_entry* entry = archive_entry_new();
  // A UTF-8 name goes in as UTF-8 (a 7z or Joliet name is written from it whatever
  // the locale); any other is stored as its bytes.
  if (!archive_entry_update_pathname_utf8(entry, e.name.c_str())) archive_entry_copy_pathname(entry, e.name.c_str());
  archive_entry_set_mtime(entry, 1'700'000'000, 0);
  switch (e.kind) {
    case FixtureEntry::Kind::folder:
      archive_entry_set_size(entry, 0);
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
      break;
    case FixtureEntry::Kind::symlink:
      archive_entry_set_size(entry, 0);
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      archive_entry_copy_symlink(entry, e.contents.c_str());
      break;
    case FixtureEntry::Kind::file:
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      // Covers both parts of the data: 3 bytes of contents and 1000 zeros declare 1003.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size() + e.zeros));
      break;
  }
  const int rc = archive_write_header(a, entry);
  // Freed before the check, which may throw; the error text belongs to the archive, not to the
  // entry.
  archive_entry_free(entry);
  check(a, rc, "header of " + e.name);
  if (e.kind != FixtureEntry::Kind::file) return;
  if (!e.contents.empty()) {
    // archive_write_data returns a byte count or a negative code, so the result is folded into a
    // status first: 5 becomes 0, anything negative ARCHIVE_FATAL.
    check(a, static_cast<int>(archive_write_data(a, e.contents.data(), e.contents.size()) < 0 ? ARCHIVE_FATAL : 0),
          "data of " + e.name);
  }
  // One shared 1 MiB block serves all runs of zeros, so a huge entry needs no buffer of its size.
  // 2.5 MiB goes out as two full blocks and a half one.
  static const std::string zeros(1 << 20, '\0');
  for (std::uint64_t left = e.zeros; left > 0;) {
    const std::size_t n = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
    check(a, archive_write_data(a, zeros.data(), n) < 0 ? ARCHIVE_FATAL : 0, "zeros of " + e.name);
    left -= n;
  }
}

}  // namespace

const char* archive_ending(ArchiveForm form) { return writing_of(form).ending; }

std::string archive_bytes(ArchiveForm form, const std::vector<FixtureEntry>& entries) {
  const FormWriting w = writing_of(form);
  // The writer converts names through the locale as the reader does; names that are
  // not UTF-8 are written as bytes, in a zip without the mark that says UTF-8.
  const bool all_utf8 =
      std::all_of(entries.begin(), entries.end(), [](const FixtureEntry& e) { return is_valid_utf8(e.name); });
  // Held in an optional outside the try so that, when set, it lasts through the close and the
  // free, not just the entry headers.
  std::optional<Utf8NamesForThisThread> utf8_names;
  if (all_utf8) utf8_names.emplace();
  // Declared outside the try because freeing an unclosed writer may close it, which can still call
  // append on this string.
  std::string out;
  struct archive* a = archive_write_new();
  try {
    check(a, archive_write_set_format(a, w.format), "format");
    if (w.filter != ARCHIVE_FILTER_NONE) check(a, archive_write_add_filter(a, w.filter), "filter");
    // An ISO image without the 300 KiB of padding after its last file.
    if (form == ArchiveForm::iso) check(a, archive_write_set_options(a, "iso9660:!pad"), "options");
    // Written in blocks of 512 bytes, not 10 KiB, and the last one not padded: a
    // compressed stream with zeros after it is no longer a valid one.
    check(a, archive_write_set_bytes_per_block(a, 512), "block size");
    check(a, archive_write_set_bytes_in_last_block(a, 1), "last block");
    // Format, filter and block sizes are settled before this call, which starts the output.
    check(a, archive_write_open2(a, &out, nullptr, append, nullptr, nullptr), "open");
    for (const FixtureEntry& e : entries) write_entry(a, e);
    // Some formats write their directory of entries only now, so the bytes are incomplete until
    // this succeeds.
    check(a, archive_write_close(a), "close");
  } catch (...) {
    archive_write_free(a);
    throw;
  }
  archive_write_free(a);
  return out;
}

void write_archive_file(const std::filesystem::path& path, ArchiveForm form, const std::vector<FixtureEntry>& entries) {
  // Built before the disk is touched: if the writer throws, no folder or file is made.
  const std::string bytes = archive_bytes(form, entries);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace shelvora
