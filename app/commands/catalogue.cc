// The four commands that read or change the catalogue directly. Each opens its own
// connection for the call and passes failures on with their own text.

#include "app/commands/args.h"
#include "app/commands/handlers.h"
#include "database/folders.h"
#include "database/quiet_commit.h"
#include "database/search_index/indexed_file_search.h"

namespace shelvora {

namespace {

// An absent value becomes JSON null, while a present but empty string stays "", so the page can
// tell the two apart.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A failure to open the catalogue or to read the folders returns before the index is touched.
Result<Json> list_folders() {
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  auto folders = get_folders(*db);
  if (!folders) return std::unexpected(folders.error());
  // The page asks for the folders first: the search index is built meanwhile.
  prepare_file_search_index(*db);
  // Starting from an explicit array makes an empty catalogue answer [], where a default Json would
  // answer null.
  Json out = Json::array();
  for (const FolderRecord& folder : *folders) out.push_back(Json{{"id", folder.id}, {"path", folder.path}});
  return out;
}

// The listed folders' paths, in the order get_folders gives them.
Result<std::vector<std::string>> listed_paths(CatalogueConnection& db) {
  // Read anew for each search over the caller's connection, so the paths handed to the search
  // follow folders added or removed since the last one.
  auto folders = get_folders(db);
  if (!folders) return std::unexpected(folders.error());
  std::vector<std::string> paths;
  for (const FolderRecord& folder : *folders) paths.push_back(folder.path);
  return paths;
}

// The steps run in a fixed order: take the turn, open, read the folder paths, search, convert. The
// first failure ends the call with its own text, and a search without hits answers [].
Result<Json> find_files(const std::string& query) {
  // Declared before db, so it is destroyed after the connection, on the early returns too. It
  // needs its name: an unnamed temporary would end on this very line.
  const FileSearchTurn turn;  // the thumbnail job's bookkeeping waits until this search is done
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  auto paths = listed_paths(*db);
  if (!paths) return std::unexpected(paths.error());
  auto hits = search_files_indexed(*db, query, *paths);
  if (!hits) return std::unexpected(hits.error());
  Json out = Json::array();
  for (const FileSearchResult& hit : *hits) {
    // These keys are the reply's format, so renaming one changes what the page receives. Extension
    // and thumbnail_path are always present, as null when the record has none.
    out.push_back(Json{{"path", hit.path},
                       {"filename", hit.filename},
                       {"extension", optional_text(hit.extension)},
                       {"size_bytes", hit.size_bytes},
                       {"modified_at", hit.modified_at},
                       {"thumbnail_path", optional_text(hit.thumbnail_path)}});
  }
  return out;
}

// Follows the same path as find_files but takes no FileSearchTurn. A hit is a pair: the archive's
// own path and the entry's path inside it.
Result<Json> find_archive_entries(const std::string& query) {
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  auto paths = listed_paths(*db);
  if (!paths) return std::unexpected(paths.error());
  auto hits = search_archives(*db, query, *paths);
  if (!hits) return std::unexpected(hits.error());
  Json out = Json::array();
  for (const ArchiveSearchResult& hit : *hits) {
    out.push_back(Json{{"archive_path", hit.archive_path}, {"entry_path", hit.entry_path}});
  }
  return out;
}

}  // namespace

void get_folders_command(const Json&, const AppHandle&, const Reply& reply) { reply(list_folders()); }

// The id is checked before the catalogue is opened, so a call with a bad argument fails without
// touching the database. Success answers null.
void remove_folder_command(const Json& args, const AppHandle&, const Reply& reply) {
  auto id = require_int64(args, "remove_folder", "id");
  if (!id) return reply(std::unexpected(id.error()));
  auto db = open_database();
  if (!db) return reply(std::unexpected(db.error()));
  reply(null_or_error(remove_folder(*db, *id)));
}

// Only the type of query is checked here; an empty string is passed on to the search.
void search_files_command(const Json& args, const AppHandle&, const Reply& reply) {
  auto query = require_string(args, "search_files", "query");
  if (!query) return reply(std::unexpected(query.error()));
  reply(find_files(*query));
}

void search_archives_command(const Json& args, const AppHandle&, const Reply& reply) {
  auto query = require_string(args, "search_archives", "query");
  if (!query) return reply(std::unexpected(query.error()));
  reply(find_archive_entries(*query));
}

}  // namespace shelvora
