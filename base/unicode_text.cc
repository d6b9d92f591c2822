#include "base/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace shelvora {

namespace {

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string lowered_utf8(icu::UnicodeString text) {
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string lower_full(std::string_view text) {
  // Plain ASCII, nearly every extension, lowers the same without ICU's conversions.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return lowered_utf8(from_utf8(text));
}

std::string prepare_search_text(std::string_view text) {
  const icu::UnicodeString u = from_utf8(text);
  std::int32_t begin = 0;
  std::int32_t end = u.length();
  while (begin < end && u_hasBinaryProperty(u.char32At(begin), UCHAR_WHITE_SPACE)) {
    begin = u.moveIndex32(begin, 1);
  }
  while (end > begin) {
    const std::int32_t prev = u.moveIndex32(end, -1);
    if (!u_hasBinaryProperty(u.char32At(prev), UCHAR_WHITE_SPACE)) break;
    end = prev;
  }
  return lowered_utf8(icu::UnicodeString(u, begin, end - begin));
}

}  // namespace shelvora
