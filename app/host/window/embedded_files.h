#pragma once
// The page and the window's own scripts, compiled into the program as GResources.

#include <glib.h>

#include <string>

namespace shelvora {

// Makes the embedded files reachable; call once, before the first lookup.
void register_embedded_files();

// A file of the built page by its path on the page's origin ("/index.html"), or
// nullptr when the page holds no such file. The bytes are static: no copy is made.
GBytes* page_file(const std::string& path);
bool has_page_file(const std::string& path);

// The page-side bridge script, injected before the page's own scripts.
std::string bridge_script();

}  // namespace shelvora
