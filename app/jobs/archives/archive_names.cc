#include "app/jobs/archives/archive_names.h"

#include <algorithm>
#include <array>

namespace shelvora {

namespace {

constexpr std::array<std::string_view, 15> kArchiveEndings = {
    ".zip",    ".7z",  ".rar",     ".tar",  ".tar.gz", ".tgz", ".tar.bz2",  ".tbz2",
    ".tar.xz", ".txz", ".tar.zst", ".tzst", ".iso",    ".cab", ".tar.zstd",
};

bool ends_with_any_case(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(
      ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
      [](char want, char have) { return want == (have >= 'A' && have <= 'Z' ? char(have - 'A' + 'a') : have); });
}

}  // namespace

bool is_listed_archive(std::string_view filename) {
  for (std::string_view ending : kArchiveEndings) {
    // A name that is nothing but the ending (".zip") is a hidden file, not an archive.
    if (filename.size() > ending.size() && ends_with_any_case(filename, ending)) return true;
  }
  return false;
}

}  // namespace shelvora
