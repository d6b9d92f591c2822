#pragma once
// Properties of single code points, from the Unicode tables built with the program.

#include <string_view>

namespace shelvora {

// Unicode White_Space.
bool is_white_space(char32_t c);

// A letter (general category L*) or a decimal digit (Nd).
bool is_letter_or_digit(char32_t c);

// The version of the Unicode Character Database the tables were built from, e.g. "15.0.0".
std::string_view unicode_tables_version();

}  // namespace shelvora
