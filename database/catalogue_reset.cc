#include "database/catalogue_reset.h"

#include "database/statement.h"

namespace shelvora {

namespace {

// archive_entries goes first: its rows point at files. Each DELETE commits on its own.
constexpr std::string_view kClearCatalogue[] = {
    "DELETE FROM archive_entries;",
    "DELETE FROM files;",
    "DELETE FROM folders;",
    "DELETE FROM scan_roots;",
};

}  // namespace

Status clear_catalogue(CatalogueConnection& db) {
  for (std::string_view statement : kClearCatalogue) {
    if (auto done = execute_statement(db, statement); !done) return done;
  }
  return {};
}

}  // namespace shelvora
