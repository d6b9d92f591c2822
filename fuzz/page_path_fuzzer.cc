// The page scheme's request path: percent-decoding, then the lookup among the
// embedded files with its fallbacks. Input: the raw path of a shelvora://app/ request.
// Holds for every input: the answer is one of the embedded files (so nothing outside
// the embedded page is ever reached, whatever "..", "%2e%2e" or "%00" the path
// holds), a file that is embedded is served as itself, and the type is never empty.

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/host/page/page_lookup.h"

using namespace shelvora;

namespace {

// Names like those of the built page.
const std::set<std::string> kEmbedded{
    "/index.html", "/assets/index-4f2a.js", "/assets/index-9c1e.css", "/favicon.svg", "/help.html", "/docs/index.html",
};

void check(bool holds, const char* what, const std::string& path) {
  if (!holds) {
    std::fprintf(stderr, "page_path_fuzzer: %s for \"%s\"\n", what, path.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // The scheme handler receives a C string: the path ends at its first NUL.
  const std::string decoded = decode_request_path(raw.c_str());
  check(!decoded.empty(), "empty decoded path", raw);
  const auto is_embedded = [](const std::string& path) { return kEmbedded.count(path) == 1; };
  const std::string served = resolve_page_path(decoded, is_embedded);
  check(is_embedded(served), "served a file that is not embedded", raw);
  if (is_embedded(decoded)) check(served == decoded, "an embedded file not served as itself", raw);
  check(!mime_type_for(served).empty(), "no type", raw);
  return 0;
}
