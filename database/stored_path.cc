/*
 * Copies a path without its verbatim prefixes, so \\?\C:\a becomes C:\a and a path holding none
 * comes back unchanged.
 */
#include "database/stored_path.h"

namespace shelvora {

std::string normalize_path(std::string_view path) {
  static constexpr std::string_view kVerbatim = "\\\\?\\";
  std::string out;
  out.reserve(path.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = path.find(kVerbatim, pos);
    if (hit == std::string_view::npos) break;
    out.append(path.substr(pos, hit - pos));
    // The search goes on behind the match, so a prefix formed by joining the remaining pieces
    // stays.
    pos = hit + kVerbatim.size();
  }
  out.append(path.substr(pos));
  return out;
}

}  // namespace shelvora
