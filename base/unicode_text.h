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

// The form in which a search compares both sides: lowered in full, then every final
// sigma (ς) as σ. Whether a capital sigma ends a word depends on what follows it, so
// "ΟΔΟΣ" typed alone ends in ς while the same word in the name "ΟΔΟΣ.txt" lowers to σ
// (a dot does not end a word); without the second step the one would not find the
// other.
std::string lower_for_search(std::string_view text);

// prepare_search_text's result in that form: the fragment a search looks for.
std::string prepare_search_fragment(std::string_view text);

}  // namespace shelvora
