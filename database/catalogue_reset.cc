#include "database/catalogue_reset.h"

#include "base/path_text.h"
#include "database/search_index/file_search_index_file.h"
#include "database/statement.h"

namespace shelvora {

namespace {

// archive_entries and archive_listings go first: their rows point at files. Each
// DELETE commits on its own.
constexpr std::string_view kClearCatalogue[] = {
    "DELETE FROM archive_entries;",
    "DELETE FROM archive_listings;",
    "DELETE FROM files;",
    "DELETE FROM folders;",
    "DELETE FROM scan_roots;",
};

}  // namespace

Status clear_catalogue(CatalogueConnection& db) {
  for (std::string_view statement : kClearCatalogue) {
    if (auto done = execute_statement(db, statement); !done) return done;
  }
  // The search index kept for the next start holds every path: it goes with them.
  if (const char* name = sqlite3_db_filename(db.get(), "main"); name && *name) {
    remove_kept_index(kept_index_path(path_from_utf8(name)));
  }
  return {};
}

}  // namespace shelvora
