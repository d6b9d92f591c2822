#include "database/transaction.h"

#include "database/statement.h"

namespace shelvora {

Result<Transaction> Transaction::begin(CatalogueConnection& db, Kind kind) {
  const char* text = kind == Kind::deferred ? "BEGIN DEFERRED" : kind == Kind::immediate ? "BEGIN IMMEDIATE" : "BEGIN";
  if (auto begun = execute_statement(db, text); !begun) {
    return std::unexpected(begun.error());
  }
  return Transaction(db);
}

Transaction::~Transaction() {
  if (db_) (void)execute_statement(*db_, "ROLLBACK");
}

Status Transaction::commit() {
  if (auto committed = execute_statement(*db_, "COMMIT"); !committed) return committed;
  db_ = nullptr;
  return {};
}

}  // namespace shelvora
