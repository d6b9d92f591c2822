#include "database/commit_count.h"

#include "database/statement.h"

namespace shelvora {

std::optional<std::array<std::uint8_t, 100>> catalogue_header(CatalogueConnection& db) {
  // Reading the schema cookie takes the shared lock: from then until the transaction
  // ends, no other connection can commit to a file in rollback-journal mode.
  auto cookie = Statement::prepare(db, "PRAGMA schema_version");
  if (!cookie || !cookie->step()) return std::nullopt;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 100> header;
  if (file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0) != SQLITE_OK) return std::nullopt;
  // Bytes 18 and 19: the file format versions, 2 in WAL mode.
  if (header[18] != 1 || header[19] != 1) return std::nullopt;
  return header;
}

std::uint32_t commit_count_in(const std::array<std::uint8_t, 100>& h) {
  return (std::uint32_t{h[24]} << 24) | (std::uint32_t{h[25]} << 16) | (std::uint32_t{h[26]} << 8) |
         std::uint32_t{h[27]};
}

std::optional<std::uint32_t> commit_count(CatalogueConnection& db) {
  const auto header = catalogue_header(db);
  if (!header) return std::nullopt;
  return commit_count_in(*header);
}

}  // namespace shelvora
