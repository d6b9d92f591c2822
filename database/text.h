#pragma once
// Text rules shared by the store and the scan: UTF-8 checks and Unicode case and
// white-space handling (ICU, full mappings).

#include <optional>
#include <string>
#include <string_view>

// Nothing when text is valid UTF-8; otherwise a description of the first fault,
// such as "invalid utf-8 sequence of 1 bytes from index 3".
std::optional<std::string> utf8_fault(std::string_view text);
inline bool is_valid_utf8(std::string_view text) { return !utf8_fault(text).has_value(); }

// Full Unicode lower-casing (the final sigma included), locale-independent.
std::string lower_full(std::string_view text);

// The text without Unicode White_Space at either end, then lower-cased in full.
std::string prepare_search_text(std::string_view text);

// RFC 4648 Base64 with the standard alphabet and '=' padding, no line breaks.
std::string base64_encode(std::string_view bytes);
