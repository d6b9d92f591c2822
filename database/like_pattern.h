#pragma once
// The search text as a LIKE pattern that takes every character literally, and the
// literal finding the search index does in its place. Both sides of a search are
// lowered first (lower_function.h), so a fragment is found where it occurs byte for
// byte; LIKE and the finder below ignore the case of ASCII letters besides, which
// changes nothing on lowered text and lets the index search ASCII texts as stored.

#include <cstddef>
#include <string>
#include <string_view>

namespace shelvora {

// The escape character of every search's LIKE.
inline constexpr char kLikeEscape = '\\';

// "%" + fragment + "%", each '%', '_' and escape character in fragment preceded by
// the escape character: LIKE with ESCAPE '\' then finds the fragment anywhere, and
// nothing else.
std::string like_fragment_pattern(std::string_view fragment);

// True when the text is one SQLite reads character for character as UTF-8: valid
// UTF-8 without NUL and without U+FFFE or U+FFFF, which SQLite's reader would turn
// into U+FFFD.
bool is_plain_like_text(std::string_view text);

// Finds a fragment (ASCII letters lower-case) in a longer text, ignoring the case of
// ASCII letters, as LIKE '%fragment%' does for a fragment without wildcards.
class FragmentFinder {
 public:
  explicit FragmentFinder(std::string_view fragment);
  // The first position at or after from where the fragment starts, or npos.
  std::size_t find(std::string_view text, std::size_t from) const;
  bool occurs_in(std::string_view text) const { return find(text, 0) != std::string_view::npos; }

 private:
  bool matches_at(const unsigned char* at) const;
  std::string_view fragment_;
  unsigned char first_, last_;            // the fragment's first and last bytes
  unsigned char first_fold_, last_fold_;  // 0x20 when that byte is a letter: b | 0x20 folds its case
};

}  // namespace shelvora
