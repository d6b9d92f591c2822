#pragma once
// A write transaction held for the length of a scope: begun in the constructor,
// rolled back on every way out unless commit() succeeded.

#include "database/sqlite_handle.h"

namespace shelvora {

class Transaction {
 public:
  enum class Kind {
    plain,      // BEGIN
    deferred,   // BEGIN DEFERRED
    immediate,  // BEGIN IMMEDIATE: takes the write lock at once, waiting for it
  };

  static Result<Transaction> begin(CatalogueConnection& db, Kind kind);
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // COMMIT. A failed commit is rolled back when the transaction goes out of scope.
  Status commit();

 private:
  explicit Transaction(CatalogueConnection& db) : db_(&db) {}
  CatalogueConnection* db_;  // null once committed or moved from
};

}  // namespace shelvora
