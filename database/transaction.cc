/*
 * Runs BEGIN, COMMIT and ROLLBACK through execute_statement, with db_ staying non-null while the
 * destructor still owes a rollback.
 */
#include "database/transaction.h"

#include "database/statement.h"

namespace shelvora {

namespace {

std::string_view begin_text(Transaction::Kind kind) {
  switch (kind) {
    case Transaction::Kind::plain: return "BEGIN";
    case Transaction::Kind::deferred: return "BEGIN DEFERRED";
    case Transaction::Kind::immediate: return "BEGIN IMMEDIATE";
  }
  return "BEGIN";
}

}  // namespace

Result<Transaction> Transaction::begin(CatalogueConnection& db, Kind kind) {
  if (auto begun = execute_statement(db, begin_text(kind)); !begun) {
    return std::unexpected(begun.error());
  }
  // Built only after BEGIN succeeded, so a refused BEGIN inside an open transaction does not roll
  // the outer one back.
  return Transaction(db);
}

Transaction::~Transaction() {
  // A destructor cannot report a failure, so the result is dropped; ROLLBACK fails, for one, when
  // SQLite has already rolled back by itself.
  if (db_) (void)execute_statement(*db_, "ROLLBACK");
}

Status Transaction::commit() {
  // db_ must not be null here: do not call this after a successful commit or a move. After a
  // failure it stays set.
  if (auto committed = execute_statement(*db_, "COMMIT"); !committed) return committed;
  db_ = nullptr;
  return {};
}

}  // namespace shelvora
