#pragma once
// The built page and the bridge script, compiled into shelvora.exe as byte
// arrays (embed_page.cmake writes them).

#include <span>
#include <string>
#include <string_view>

namespace shelvora {

struct EmbeddedFile {
  std::string_view path;   // on the page's origin: "/index.html"
  std::string_view bytes;  // static: no copy is made
};

std::span<const EmbeddedFile> page_files();

// A file of the page by its path, or nullptr.
const EmbeddedFile* find_page_file(std::string_view path);

// The page-side bridge script (bridge_core.js + bridge_webview2.js).
std::string_view bridge_script_text();

}  // namespace shelvora
