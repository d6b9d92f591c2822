#pragma once
// The raw SQLite connection handle and the text of its last failure. Everything
// else in the store is built on these two.

#include <sqlite3.h>

#include <memory>

#include "base/error.h"

namespace shelvora {

struct ConnectionCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};

// One open SQLite connection to archive.db, used by one thread only. Owns the
// handle; closing happens in the destructor, after every statement of the
// operations that used it was finalized.
struct CatalogueConnection {
  std::unique_ptr<sqlite3, ConnectionCloser> db;
  sqlite3* get() const { return db.get(); }
};

// SQLite's message for the connection's last failure.
Error sqlite_error(sqlite3* db);

}  // namespace shelvora
