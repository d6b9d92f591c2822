#pragma once
// Unicode case and white-space rules (ICU, full mappings, locale-independent).

#include <string>
#include <string_view>

namespace shelvora {

// Full Unicode lower-casing (the final sigma included).
std::string lower_full(std::string_view text);

// The text without Unicode White_Space at either end, then lower-cased in full.
std::string prepare_search_text(std::string_view text);

}  // namespace shelvora
