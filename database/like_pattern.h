#pragma once
// SQLite's built-in LIKE (no ESCAPE, no Unicode case extension) in our own code, for the search index:
// '%' matches any run of characters, '_' exactly one character, ASCII letters match
// without case, every other character only itself. Both sides must be valid UTF-8
// without NUL and without U+FFFE or U+FFFF, which SQLite's reader would turn into
// U+FFFD; on such text SQLite's characters are the UTF-8 characters.

#include <cstddef>
#include <string_view>

namespace shelvora {

// True when text matches pattern as SQLite's `text LIKE pattern` decides.
bool like_matches(std::string_view pattern, std::string_view text);

// True when the text is one SQLite reads character for character as UTF-8 (see above).
bool is_plain_like_text(std::string_view text);

// Finds a fragment (no wildcards, ASCII letters lower-case) in a longer text,
// ignoring the case of ASCII letters, as LIKE '%fragment%' does.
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
