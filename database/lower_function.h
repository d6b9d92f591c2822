#pragma once
// SQL functions that lower text as the search text is lowered (lower_for_search in
// base/unicode_text.h, from the tables built with the program), so that the stored
// side of a search compares as the typed side on every system, without ICU. Every
// catalogue connection has them.

#include <string_view>

#include "base/error.h"
#include "database/sqlite_handle.h"

namespace shelvora {

// search_lower(x): x lowered for a search. NULL stays NULL; a number or a BLOB is read as
// text first, as SQLite's own LOWER() reads it.
inline constexpr std::string_view kLowerFunction = "search_lower";

// search_lower_beyond_ascii(x): NULL where LIKE's own case rule already gives
// search_lower's answer (x NULL, or text of ASCII characters alone), else
// search_lower(x). "coalesce(search_lower_beyond_ascii(x), x) LIKE p" selects what
// "search_lower(x) LIKE p" does for a lower-case p, without making a lowered copy of
// every ASCII text.
inline constexpr std::string_view kLowerBeyondAsciiFunction = "search_lower_beyond_ascii";

Status register_lower_functions(sqlite3* db);

}  // namespace shelvora
