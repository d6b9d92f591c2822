#pragma once
// Files that are not regular files, for tests of what the program must refuse.

#include <filesystem>

namespace shelvora {

// Puts something at the path that is no regular file and that a careless reader
// would trip on: a named pipe on Linux (a plain open of it waits for ever), a folder
// on Windows (whose file system lists no pipes). Throws when it cannot be made.
void make_non_regular_file(const std::filesystem::path& path);

// A symbolic link at `link` to `target`; false where the system makes none (wine
// creates nothing, Windows asks for a privilege).
bool make_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace shelvora
