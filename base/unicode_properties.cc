/*
 * Answers property questions by testing one flag bit in the code point's table record.
 */
#include "base/unicode_properties.h"

#include "base/unicode_tables.h"

namespace shelvora {

namespace {

// The range test comes first, so values above 0x10FFFF never reach the tables and have no
// property.
bool has_flag(char32_t c, unicode_tables::Flag flag) {
  return c <= 0x10FFFF && (unicode_tables::record_of(c).flags & flag) != 0;
}

}  // namespace

bool is_white_space(char32_t c) { return has_flag(c, unicode_tables::kWhiteSpace); }

bool is_letter_or_digit(char32_t c) { return has_flag(c, unicode_tables::kLetterOrDigit); }

std::string_view unicode_tables_version() { return unicode_tables::kUnicodeVersion; }

}  // namespace shelvora
