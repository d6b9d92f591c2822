#pragma once
// Decoding of command arguments with the failure texts the page shows.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/commands/dispatch.h"

namespace shelvora {

// The string under key; null and every other JSON type are the wrong type.
Result<std::string> require_string(const Json& args, std::string_view command, std::string_view key);
// A JSON integer within the signed 64-bit range; fractions, exponents, strings and
// larger values are refused. Negative values are accepted.
Result<std::int64_t> require_int64(const Json& args, std::string_view command, std::string_view key);

}  // namespace shelvora
