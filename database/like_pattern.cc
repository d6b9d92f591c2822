/*
 * Builds LIKE patterns from literal text, checks that a text is one SQLite reads unchanged, and
 * finds a fragment without SQLite. The finder's constructor prepares the fragment's first and last
 * byte; each search uses them to pick starting places and then compares the whole fragment there.
 */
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

const Byte* bytes(std::string_view text) { return reinterpret_cast<const Byte*>(text.data()); }

}  // namespace

std::string like_fragment_pattern(std::string_view fragment) {
  std::string pattern;
  pattern.reserve(fragment.size() + 2);
  pattern.push_back('%');
  for (char c : fragment) {
    // Escaping keeps wildcards literal: 50%_ becomes %50\%\_%, where only the outer two percent
    // signs still match freely.
    if (c == '%' || c == '_' || c == kLikeEscape) pattern.push_back(kLikeEscape);
    pattern.push_back(c);
  }
  pattern.push_back('%');
  return pattern;
}

bool is_plain_like_text(std::string_view text) {
  // Most names are ASCII: then only a NUL can spoil them.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && static_cast<Byte>(c) < 0x80; })) return true;
  // NUL, U+FFFE and U+FFFF are well-formed UTF-8, so they need checks of their own besides the
  // validity test.
  if (text.find('\0') != std::string_view::npos) return false;
  if (text.find("\xEF\xBF\xBE") != std::string_view::npos || text.find("\xEF\xBF\xBF") != std::string_view::npos) {
    return false;
  }
  return is_valid_utf8(text);
}

// The fragment must not be empty, since front() and back() read it, and its bytes must outlive the
// finder, which keeps only a view.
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
  // The size test comes first because text.size() - n would wrap round for a text shorter than the
  // fragment.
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
  // The bound keeps all sixteen starts valid and both loads inside the text. With 40 bytes and a
  // fragment of 5, last_start is 35: blocks run at 0 and 16, and the loop below takes 32 to 35.
  for (; i + 15 <= last_start; i += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), first_fold);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + n - 1)), last_fold);
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    // Lowest bit first, so the earliest match wins; mask & (mask - 1) drops a start that failed.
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
