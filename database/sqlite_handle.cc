/*
 * Wraps sqlite3_errmsg; call it before another SQLite call replaces the message.
 */
#include "database/sqlite_handle.h"

namespace shelvora {

Error sqlite_error(sqlite3* db) { return Error{sqlite3_errmsg(db)}; }

}  // namespace shelvora
