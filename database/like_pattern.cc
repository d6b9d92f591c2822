#include "database/like_pattern.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "base/utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace shelvora {

namespace {

using Byte = unsigned char;

constexpr char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

// One character of valid UTF-8, moving p past it; 0 at the end of the text.
char32_t read_char(const Byte*& p, const Byte* end) {
  if (p == end) return 0;
  char32_t c = *p++;
  if (c < 0x80) return c;
  const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  c &= 0x3Fu >> extra;
  for (int i = 0; i < extra && p != end; ++i) c = (c << 6) | (*p++ & 0x3Fu);
  return c;
}

enum class Outcome { match, no_match, no_match_anywhere };

// SQLite's own pattern walk, step for step: a '%' tries each later place in the
// text where the next pattern character can start; "no_match_anywhere" ends the
// search early once the text ran out under a '%'.
Outcome compare(const Byte* p, const Byte* pe, const Byte* s, const Byte* se) {
  char32_t c;
  while ((c = read_char(p, pe)) != 0) {
    if (c == '%') {
      while ((c = read_char(p, pe)) == '%' || c == '_') {
        if (c == '_' && read_char(s, se) == 0) return Outcome::no_match_anywhere;
      }
      if (c == 0) return Outcome::match;
      if (c < 0x80) {
        const Byte lower = static_cast<Byte>(ascii_lower(c));
        const Byte upper = lower >= 'a' && lower <= 'z' ? static_cast<Byte>(lower - 0x20) : lower;
        while (true) {
          while (s != se && *s != lower && *s != upper) ++s;
          if (s == se) break;
          ++s;
          const Outcome rest = compare(p, pe, s, se);
          if (rest != Outcome::no_match) return rest;
        }
      } else {
        char32_t c2;
        while ((c2 = read_char(s, se)) != 0) {
          if (c2 != c) continue;
          const Outcome rest = compare(p, pe, s, se);
          if (rest != Outcome::no_match) return rest;
        }
      }
      return Outcome::no_match_anywhere;
    }
    const char32_t c2 = read_char(s, se);
    if (c == c2) continue;
    if (c < 0x80 && c2 < 0x80 && ascii_lower(c) == ascii_lower(c2)) continue;
    if (c == '_' && c2 != 0) continue;
    return Outcome::no_match;
  }
  return s == se ? Outcome::match : Outcome::no_match;
}

const Byte* bytes(std::string_view text) { return reinterpret_cast<const Byte*>(text.data()); }

}  // namespace

bool like_matches(std::string_view pattern, std::string_view text) {
  return compare(bytes(pattern), bytes(pattern) + pattern.size(), bytes(text), bytes(text) + text.size()) ==
         Outcome::match;
}

bool is_plain_like_text(std::string_view text) {
  // Most names are ASCII: then only a NUL can spoil them.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && static_cast<Byte>(c) < 0x80; })) return true;
  if (text.find('\0') != std::string_view::npos) return false;
  if (text.find("\xEF\xBF\xBE") != std::string_view::npos || text.find("\xEF\xBF\xBF") != std::string_view::npos) {
    return false;
  }
  return is_valid_utf8(text);
}

FragmentFinder::FragmentFinder(std::string_view fragment) : fragment_(fragment) {
  auto fold_of = [](Byte b) -> Byte { return b >= 'a' && b <= 'z' ? 0x20 : 0; };
  first_ = static_cast<Byte>(ascii_lower(static_cast<Byte>(fragment.front())));
  last_ = static_cast<Byte>(ascii_lower(static_cast<Byte>(fragment.back())));
  first_fold_ = fold_of(first_);
  last_fold_ = fold_of(last_);
}

bool FragmentFinder::matches_at(const Byte* at) const {
  for (std::size_t j = 0; j < fragment_.size(); ++j) {
    if (ascii_lower(at[j]) != ascii_lower(static_cast<Byte>(fragment_[j]))) return false;
  }
  return true;
}

std::size_t FragmentFinder::find(std::string_view text, std::size_t from) const {
  const std::size_t n = fragment_.size();
  if (text.size() < n || from > text.size() - n) return std::string_view::npos;
  const Byte* s = bytes(text);
  const std::size_t last_start = text.size() - n;
  std::size_t i = from;
#ifdef __SSE2__
  // Sixteen starting places at a time: the first and the last byte of the fragment
  // must both agree (letters folded by setting 0x20) before the whole is compared.
  const __m128i first = _mm_set1_epi8(static_cast<char>(first_));
  const __m128i last = _mm_set1_epi8(static_cast<char>(last_));
  const __m128i first_fold = _mm_set1_epi8(static_cast<char>(first_fold_));
  const __m128i last_fold = _mm_set1_epi8(static_cast<char>(last_fold_));
  for (; i + 15 <= last_start; i += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), first_fold);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + n - 1)), last_fold);
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (matches_at(s + at)) return at;
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= last_start; ++i) {
    if (matches_at(s + i)) return i;
  }
  return std::string_view::npos;
}

}  // namespace shelvora
