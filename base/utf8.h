#pragma once
// UTF-8: the one decoder every check and repair of text is built on.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shelvora {

// The code point that starts at text[i], with i moved past it. For an ill-formed
// sequence: a negative value, with i moved past its maximal ill-formed part (the
// unit that one U+FFFD replaces).
int next_code_point(std::string_view text, std::size_t& i);

// Nothing when text is valid UTF-8; otherwise a description of the first fault,
// such as "invalid utf-8 sequence of 1 bytes from index 3".
std::optional<std::string> utf8_fault(std::string_view text);
inline bool is_valid_utf8(std::string_view text) { return !utf8_fault(text).has_value(); }

// The bytes as UTF-8 text, each maximal ill-formed sequence replaced by U+FFFD.
std::string utf8_text_lossy(std::string_view bytes);

}  // namespace shelvora
