/*
 * Registers two one-argument SQL functions that lower text for searching. Both read their argument
 * through text_of and hand the lowering to give_lowered; the second answers NULL for ASCII text,
 * which spares that work.
 */
#include "database/lower_function.h"

#include <algorithm>
#include <new>
#include <string>

#include "base/unicode_text.h"

namespace shelvora {

namespace {

// The argument as SQLite reads it as text; nothing for NULL. text is null only when
// SQLite ran out of memory.
struct TextArgument {
  bool null = true;
  const char* text = nullptr;
  int bytes = 0;
};

// The type is read before the conversion to text, which may change it, and the byte count after,
// so that it measures the converted text.
TextArgument text_of(sqlite3_value* value) {
  if (sqlite3_value_type(value) == SQLITE_NULL) return {};
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return TextArgument{false, text, sqlite3_value_bytes(value)};
}

void give_lowered(sqlite3_context* context, const TextArgument& argument) {
  if (!argument.text) return sqlite3_result_error_nomem(context);
  // No exception may pass into SQLite's C code, so a failed allocation becomes an SQL error.
  try {
    const std::string lowered =
        lower_for_search(std::string_view(argument.text, static_cast<std::size_t>(argument.bytes)));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as lowered is gone on return.
    sqlite3_result_text64(context, lowered.data(), lowered.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  }
}

void search_lower(sqlite3_context* context, int, sqlite3_value** arguments) {
  const TextArgument argument = text_of(arguments[0]);
  // With no result set, SQLite returns NULL.
  if (!argument.null) give_lowered(context, argument);
}

void search_lower_beyond_ascii(sqlite3_context* context, int, sqlite3_value** arguments) {
  // A BLOB is lowered whatever it holds: LIKE may not read one as text.
  const bool blob = sqlite3_value_type(arguments[0]) == SQLITE_BLOB;
  const TextArgument argument = text_of(arguments[0]);
  if (argument.null) return;
  // Empty text also passes this test and gives NULL, as does the number 12, read as text. A null
  // text pointer skips it, so that give_lowered reports the error.
  if (!blob && argument.text && std::all_of(argument.text, argument.text + argument.bytes, [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    return;
  }
  give_lowered(context, argument);
}

Status register_one(sqlite3* db, std::string_view name, void (*function)(sqlite3_context*, int, sqlite3_value**)) {
  const int rc = sqlite3_create_function_v2(db, std::string(name).c_str(), 1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, function,
                                            nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db));
  return {};
}

}  // namespace

// Stops at the first failure; if the second registration fails, the first function stays
// registered on the connection.
Status register_lower_functions(sqlite3* db) {
  if (auto made = register_one(db, kLowerFunction, search_lower); !made) return made;
  return register_one(db, kLowerBeyondAsciiFunction, search_lower_beyond_ascii);
}

}  // namespace shelvora
