#pragma once
// JSON as the program speaks it: objects keep their keys in insertion order, and
// text going out never fails on bytes that are not UTF-8 (a file name may hold any).

#include <nlohmann/json.hpp>

#include <string>

namespace shelvora {

using Json = nlohmann::ordered_json;

// Compact JSON text; bytes that are not UTF-8 become U+FFFD.
std::string json_text(const Json& value);

}  // namespace shelvora
