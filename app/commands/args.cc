/*
 * Checked reads of a command's JSON arguments. Both readers first look the key up, then test the
 * JSON type, and come back with a C++ value or a failure text that names the command and the key.
 * No default is ever filled in, so a handler can pass the error straight to its reply.
 */
#include "app/commands/args.h"

namespace shelvora {

namespace {

std::string prefix(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// What the value is, for "invalid type: <this>, expected ...".
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary:
    case Json::value_t::discarded: break;
  }
  return "unexpected value";
}

// The value under key, or the missing-key failure.
Result<const Json*> find_key(const Json& args, std::string_view command, std::string_view key) {
  // Arguments that are an array, a string or null hold no keys, so they end in the same
  // missing-key failure as an object without the key.
  if (args.is_object()) {
    // The pointer leads into args itself, so it is good only while args lives unchanged.
    if (auto it = args.find(key); it != args.end()) return &*it;
  }
  return fail(prefix(command, key) + "command " + std::string(command) + " missing required key " + std::string(key));
}

}  // namespace

Result<std::string> require_string(const Json& args, std::string_view command, std::string_view key) {
  auto value = find_key(args, command, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) {
    return fail(prefix(command, key) + "invalid type: " + describe(**value) + ", expected a string");
  }
  return (*value)->get<std::string>();
}

Result<std::int64_t> require_int64(const Json& args, std::string_view command, std::string_view key) {
  auto value = find_key(args, command, key);
  if (!value) return std::unexpected(value.error());
  const Json& v = **value;
  // is_number_integer is also true for unsigned values, hence the second test. Parsed text stores
  // -5 as signed and 5 as unsigned, so both branches are in ordinary use.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const std::uint64_t u = v.get<std::uint64_t>();
    // The range is compared while still unsigned: 9223372036854775807 passes, 9223372036854775808
    // is refused instead of wrapping to a negative number.
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    return fail(prefix(command, key) + "invalid value: integer `" + v.dump() + "`, expected i64");
  }
  return fail(prefix(command, key) + "invalid type: " + describe(v) + ", expected i64");
}

}  // namespace shelvora
