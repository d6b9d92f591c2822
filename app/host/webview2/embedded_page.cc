/*
 * Looks a file up by exact, case-sensitive path; the result points into the page_files() table.
 */
#include "app/host/webview2/embedded_page.h"

namespace shelvora {

const EmbeddedFile* find_page_file(std::string_view path) {
  for (const EmbeddedFile& file : page_files())
    if (file.path == path) return &file;
  return nullptr;
}

}  // namespace shelvora
