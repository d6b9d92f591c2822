#pragma once
// The list of folders the user added. Autocommit; no transaction of its own.

#include <cstdint>
#include <string>
#include <vector>

#include "database/connection.h"

namespace shelvora {

struct FolderRecord {
  std::int64_t id;
  std::string path;
};

// Adds the normalized path; a path already listed stays as it is (same id).
Status add_folder(CatalogueConnection& db, std::string_view path);
// The folder listed as old_path is listed as new_path from now on, under the same id;
// when new_path is listed already, old_path goes. Nothing when old_path is not listed.
Status respell_folder(CatalogueConnection& db, std::string_view old_path, std::string_view new_path);
// Every folder ordered by path in byte order; an empty table gives an empty list.
Result<std::vector<FolderRecord>> get_folders(CatalogueConnection& db);
// Whether the path (normalized) is listed.
Result<bool> folder_is_listed(CatalogueConnection& db, std::string_view path);
// Forgets the folder; an unknown id is not an error. Its files stay catalogued.
Status remove_folder(CatalogueConnection& db, std::int64_t id);

}  // namespace shelvora
