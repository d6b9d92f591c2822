#include "database/search_index/indexed_file_search.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/unicode_text.h"
#include "database/commit_count.h"
#include "database/search_index/file_search_index.h"
#include "database/search_index/index_owner.h"
#include "database/search_statement.h"
#include "database/statement.h"
#include "database/transaction.h"

namespace shelvora {

namespace {

Result<std::vector<FileSearchResult>> run(CatalogueConnection& db, const FileSearchStatement& s) {
  return query_all<FileSearchResult>(db, s.sql, std::vector<SqlValue>(s.parameters.begin(), s.parameters.end()),
                                     read_file_hit);
}

// The hits' fields, read by id in the index's order.
Result<std::vector<FileSearchResult>> read_hits(CatalogueConnection& db, const std::vector<std::int64_t>& ids) {
  auto stmt = Statement::prepare(db, "SELECT " + std::string(kFileHitColumns) + " FROM files WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<FileSearchResult> hits;
  hits.reserve(ids.size());
  for (std::int64_t id : ids) {
    stmt->reset();
    if (auto bound = stmt->bind_int64(1, id); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;  // not reached: the index and this read share one snapshot
    auto hit = read_file_hit(*stmt);
    if (!hit) return std::unexpected(hit.error());
    hits.push_back(std::move(*hit));
  }
  return hits;
}

// One search's answer: the statement's, when the index cannot give one; the index's
// hits; or, when the index set rows aside, SQLite's search among those rows and the
// index's hits, whose order puts each where the whole statement would.
Result<std::vector<FileSearchResult>> answer(CatalogueConnection& db, const std::string& q,
                                             const std::vector<std::string>& folders,
                                             const std::optional<Result<IndexHits>>& found) {
  if (!found) return run(db, build_file_search(q, folders));
  if (!*found) return std::unexpected(found->error());
  if ((*found)->among) return run(db, build_file_search_among(q, folders, *(*found)->among));
  return read_hits(db, (*found)->ids);
}

}  // namespace

Result<std::vector<FileSearchResult>> search_files_indexed(CatalogueConnection& db, std::string_view query,
                                                           const std::vector<std::string>& folders) {
  // One read transaction: the count, the index's answer and the hits' fields belong
  // to the same committed state.
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return std::unexpected(transaction.error());
  const std::optional<std::uint32_t> count = commit_count(db);
  const std::string q = prepare_search_fragment(query);
  std::optional<Result<IndexHits>> found;
  if (count && FileSearchIndex::serves(q)) found = SearchIndexOwner::of_process().find(db, *count, q, folders);
  auto hits = answer(db, q, folders, found);
  if (hits) (void)transaction->commit();
  return hits;
}

void prepare_file_search_index(CatalogueConnection& db) { SearchIndexOwner::of_process().prepare(db); }

void seal_kept_file_search_index(CatalogueConnection& db) { SearchIndexOwner::of_process().seal_kept(db); }

FileSearchIndexFigures file_search_index_figures() { return SearchIndexOwner::of_process().figures(); }

void wait_for_file_search_index() { SearchIndexOwner::of_process().wait_until_idle(); }

void forget_file_search_index() { SearchIndexOwner::of_process().forget(); }

std::size_t build_file_search_index_aside_from(std::size_t bytes) {
  return SearchIndexOwner::of_process().build_aside_from(bytes);
}

}  // namespace shelvora
