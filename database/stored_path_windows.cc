#include "database/stored_path.h"

namespace shelvora {

std::string normalize_path(std::string_view path) {
  // Every verbatim-path prefix goes, wherever it stands; matches do not overlap.
  constexpr std::string_view kVerbatim = R"(\\?\)";
  std::string out;
  out.reserve(path.size());
  std::size_t from = 0;
  for (std::size_t at = path.find(kVerbatim); at != std::string_view::npos; at = path.find(kVerbatim, from)) {
    out.append(path.substr(from, at - from));
    from = at + kVerbatim.size();
  }
  out.append(path.substr(from));
  return out;
}

}  // namespace shelvora
