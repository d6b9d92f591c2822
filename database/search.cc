#include "database/search.h"

#include "base/base64.h"
#include "base/regular_file.h"
#include "base/unicode_text.h"
#include "database/search_statement.h"
#include "database/statement.h"
#include "database/stored_path.h"

namespace shelvora {

namespace {

std::vector<SqlValue> as_values(const std::vector<std::string>& texts) { return {texts.begin(), texts.end()}; }

}  // namespace

Result<FileSearchResult> read_file_hit(const Statement& row) {
  auto thumbnail = row.read_optional_text(5);
  if (!thumbnail) return std::unexpected(thumbnail.error());
  auto path = row.read_text(0);
  if (!path) return std::unexpected(path.error());
  auto filename = row.read_text(1);
  if (!filename) return std::unexpected(filename.error());
  auto extension = row.read_optional_text(2);
  if (!extension) return std::unexpected(extension.error());
  auto size = row.read_int64(3);
  if (!size) return std::unexpected(size.error());
  auto modified = row.read_int64(4);
  if (!modified) return std::unexpected(modified.error());
  return FileSearchResult{normalize_path(*path),
                          std::move(*filename),
                          std::move(*extension),
                          *size,
                          *modified,
                          *thumbnail ? thumbnail_data_url(**thumbnail) : std::nullopt};
}

Result<std::vector<FileSearchResult>> search_files(CatalogueConnection& db, std::string_view query,
                                                   const std::vector<std::string>& folders) {
  const FileSearchStatement statement = build_file_search(prepare_search_fragment(query), folders);
  return query_all<FileSearchResult>(db, statement.sql, as_values(statement.parameters), read_file_hit);
}

Result<std::vector<ArchiveSearchResult>> search_archives(CatalogueConnection& db, std::string_view query,
                                                         const std::vector<std::string>& folders) {
  const FileSearchStatement statement = build_archive_search(prepare_search_fragment(query), folders);
  return query_all<ArchiveSearchResult>(db, statement.sql, as_values(statement.parameters),
                                        [](const Statement& row) -> Result<ArchiveSearchResult> {
                                          auto archive = row.read_text(0);
                                          if (!archive) return std::unexpected(archive.error());
                                          auto entry = row.read_text(1);
                                          if (!entry) return std::unexpected(entry.error());
                                          return ArchiveSearchResult{normalize_path(*archive), std::move(*entry)};
                                        });
}

std::optional<std::string> thumbnail_data_url(const std::string& path) {
  // A 180 x 180 JPEG takes a few tens of kilobytes; a file larger than this is no
  // thumbnail of ours and is not sent to the page.
  constexpr std::uint64_t kMaxThumbnailBytes = 1 << 20;
  // Read with plain system calls: a folder, a pipe, a device, a link or a failing
  // disk at the stored path gives nothing instead of an exception, a wait or a file
  // from elsewhere.
  const std::optional<std::string> bytes = read_regular_file(path, kMaxThumbnailBytes, LastLink::refuse);
  if (!bytes) return std::nullopt;
  return "data:image/jpeg;base64," + base64_encode(*bytes);
}

}  // namespace shelvora
