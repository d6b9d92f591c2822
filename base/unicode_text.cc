#include "base/unicode_text.h"

#include <algorithm>

#include "base/unicode_tables.h"
#include "base/utf8.h"

namespace shelvora {

namespace {

using unicode_tables::record_of;

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kCapitalSigma = 0x3A3;
constexpr char32_t kFinalSigma = 0x3C2;

// The code point at text[i], with i moved past it; U+FFFD for an ill-formed sequence.
char32_t decode(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  const int c = next_code_point(text, i);
  return c < 0 ? kReplacementCharacter : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

// Whether the first code point from text[i] on that is not case-ignorable is cased.
bool cased_follows(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const std::uint8_t flags = record_of(decode(text, i)).flags;
    if (flags & unicode_tables::kCaseIgnorable) continue;
    return (flags & unicode_tables::kCased) != 0;
  }
  return false;
}

}  // namespace

std::string lower_full(std::string_view text) {
  // Plain ASCII, nearly every extension, needs no tables.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  // Whether the last code point that is not case-ignorable was cased. A capital
  // sigma after a cased letter and before none (case-ignorable ones skipped on both
  // sides, such as apostrophes and combining marks) ends a word: final sigma.
  bool cased_before = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = decode(text, i);
    const unicode_tables::Record& record = record_of(c);
    if (c == kCapitalSigma && cased_before && !cased_follows(text, i)) {
      append_utf8(out, kFinalSigma);
    } else if (record.flags & unicode_tables::kLowerIsSequence) {
      const auto* sequence = &unicode_tables::kLowerSequences[static_cast<std::size_t>(record.lower)];
      for (char32_t k = 1; k <= sequence[0]; ++k) append_utf8(out, sequence[k]);
    } else {
      append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + record.lower));
    }
    if (!(record.flags & unicode_tables::kCaseIgnorable)) cased_before = (record.flags & unicode_tables::kCased) != 0;
  }
  return out;
}

std::string prepare_search_text(std::string_view text) {
  // From the first code point that is not white space to the end of the last one.
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    if (!(record_of(decode(text, i)).flags & unicode_tables::kWhiteSpace)) {
      begin = std::min(begin, start);
      end = i;
    }
  }
  return begin < end ? lower_full(text.substr(begin, end - begin)) : std::string();
}

namespace {

// Every ς of lowered (valid UTF-8, where the bytes CF 82 are always ς) as σ.
std::string final_sigma_as_sigma(std::string lowered) {
  for (std::size_t at = lowered.find("\xCF\x82"); at != std::string::npos; at = lowered.find("\xCF\x82", at + 2)) {
    lowered[at + 1] = '\x83';
  }
  return lowered;
}

}  // namespace

std::string lower_for_search(std::string_view text) { return final_sigma_as_sigma(lower_full(text)); }

std::string prepare_search_fragment(std::string_view text) { return final_sigma_as_sigma(prepare_search_text(text)); }

}  // namespace shelvora
