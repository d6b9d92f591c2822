/*
 * Walks the present rows with one statement and flags those whose path fails stat with another, on
 * the same connection. No transaction is opened here, so each UPDATE commits as it finishes, while
 * the SELECT is still open.
 */
#include "bench/catalogue/reference_sweep.h"

#include <sys/stat.h>

#include "database/statement.h"

namespace shelvora {

namespace bench {

Result<ReferenceSweepOutcome> sweep_autocommit_reference(CatalogueConnection& db, std::int64_t max_flagged) {
  auto present = Statement::prepare(db, "SELECT id, path FROM files WHERE deleted = 0");
  if (!present) return std::unexpected(present.error());
  auto flag = Statement::prepare(db, "UPDATE files SET deleted = 1 WHERE id = ?1");
  if (!flag) return std::unexpected(flag.error());
  ReferenceSweepOutcome outcome;
  while (true) {
    auto row = present->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    ++outcome.visited;
    auto id = present->read_int64(0);
    if (!id) return std::unexpected(id.error());
    auto path = present->read_text(1);
    if (!path) return std::unexpected(path.error());
    struct stat info;
    if (::stat(path->c_str(), &info) == 0) continue;
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    flag->reset();
    if (auto bound = flag->bind_all({*id}); !bound) return std::unexpected(bound.error());
    if (auto done = flag->execute(); !done) return std::unexpected(done.error());
    // Counted before comparing, so flagged is at least 1 here and a limit of 0 never matches.
    if (++outcome.flagged == max_flagged) {
      outcome.stopped_early = true;
      break;
    }
  }
  return outcome;
}

}  // namespace bench

}  // namespace shelvora
