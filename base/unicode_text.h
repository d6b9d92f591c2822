#pragma once
// Unicode case and white-space rules (full mappings, locale-independent).

#include <string>
#include <string_view>

namespace shelvora {

// Full Unicode lower-casing of the root locale: SpecialCasing's unconditional
// mappings (İ becomes "i\u0307") and the final sigma. Each ill-formed UTF-8
// sequence becomes U+FFFD.
std::string lower_full(std::string_view text);

// The text without Unicode White_Space at either end, then lower-cased in full.
std::string prepare_search_text(std::string_view text);

}  // namespace shelvora
