#pragma once
// The lowered forms of those texts of the search index (folder components, names)
// whose lowering for a search changes more than their ASCII letters: "Über", "ΣΟΦΊΑ", "İ".
// Every other text is searched as stored, ignoring the case of ASCII letters, which
// gives the same answer; most texts are of that kind, so the index holds the
// lowered form of a few. Derived from the stored texts whenever an index is built or
// read back, never written to the index's file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shelvora {

class FragmentFinder;

// The text lowered for a search (lower_for_search) when that changes more than ASCII
// letters, else nothing.
std::optional<std::string> lowered_beyond_ascii(std::string_view text);

class LoweredTexts {
 public:
  // Takes the text of owner (a folder or a row); owners come in rising order.
  void add(std::uint32_t owner, std::string_view text);
  // Frees what growing left unused.
  void shrink();

  // The lowered text of owner, if it has one.
  std::optional<std::string_view> of(std::uint32_t owner) const;
  // The owners whose lowered text holds the fragment (no separator), rising.
  std::vector<std::uint32_t> owners_holding(const FragmentFinder& finder) const;
  std::size_t memory_bytes() const;

 private:
  std::string_view at(std::size_t i) const {
    return std::string_view(texts_).substr(start_[i], start_[i + 1] - start_[i] - 1);
  }
  std::vector<std::uint32_t> owner_;
  std::vector<std::uint32_t> start_{0};  // and one more: where each text starts
  std::string texts_;                    // each lowered text and a NUL, which no searched text holds
};

}  // namespace shelvora
