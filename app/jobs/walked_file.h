#pragma once
// What the platform walks share: how a found file joins the walk's list.

#include <cstdint>
#include <string_view>

#include "database/file_list.h"

namespace shelvora {

// Appends the file, its extension taken from its name.
void add_walked_file(FileList& out, std::string_view path, std::string_view filename, std::uint64_t size_bytes,
                     std::int64_t modified_at);

}  // namespace shelvora
