/*
 * Packs the lowered texts into one NUL-separated string, with their owners and start offsets in
 * parallel arrays. One pass over that string finds the fragment in every text, and the offsets
 * turn a hit's position back into its owner. Both lookups are binary searches, so add() must be
 * called with owners rising.
 */
#include "database/search_index/lowered_texts.h"

#include <algorithm>

#include "base/unicode_text.h"
#include "database/like_pattern.h"

namespace shelvora {

std::optional<std::string> lowered_beyond_ascii(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::nullopt;
  }
  std::string lowered = lower_for_search(text);
  // "CAFé" lowers to "café", which folding ASCII letters gives too, so nothing is kept; "Über"
  // differs in its first letter and is kept.
  const bool only_ascii_changed =
      std::equal(text.begin(), text.end(), lowered.begin(), lowered.end(),
                 [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 0x20) : a) == b; });
  if (only_ascii_changed) return std::nullopt;
  return lowered;
}

void LoweredTexts::add(std::uint32_t owner, std::string_view text) {
  std::optional<std::string> lowered = lowered_beyond_ascii(text);
  if (!lowered) return;
  owner_.push_back(owner);
  texts_.append(*lowered);
  texts_.push_back('\0');
  start_.push_back(static_cast<std::uint32_t>(texts_.size()));
}

void LoweredTexts::shrink() {
  owner_.shrink_to_fit();
  start_.shrink_to_fit();
  texts_.shrink_to_fit();
}

std::optional<std::string_view> LoweredTexts::of(std::uint32_t owner) const {
  const auto it = std::lower_bound(owner_.begin(), owner_.end(), owner);
  if (it == owner_.end() || *it != owner) return std::nullopt;
  return at(static_cast<std::size_t>(it - owner_.begin()));
}

std::vector<std::uint32_t> LoweredTexts::owners_holding(const FragmentFinder& finder) const {
  std::vector<std::uint32_t> owners;
  for (std::size_t at = finder.find(texts_, 0); at != std::string_view::npos;) {
    // The last start not beyond the hit: with starts 0, 6, 12, a hit at 8 belongs to text 1.
    const auto i = static_cast<std::size_t>(
        std::upper_bound(start_.begin(), start_.end(), static_cast<std::uint32_t>(at)) - start_.begin() - 1);
    owners.push_back(owner_[i]);
    // Going on from the next text's start lists an owner once, however often its text holds the
    // fragment.
    at = finder.find(texts_, start_[i + 1]);
  }
  return owners;
}

std::size_t LoweredTexts::memory_bytes() const {
  return owner_.capacity() * sizeof(std::uint32_t) + start_.capacity() * sizeof(std::uint32_t) +
         (texts_.capacity() > 15 ? texts_.capacity() + 1 : 0);
}

}  // namespace shelvora
