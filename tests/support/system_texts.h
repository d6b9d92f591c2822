#pragma once
// The system's texts for failures the tests provoke, as the program reports them.

#include <string>

namespace shelvora {

// Opening a file that does not exist in a folder that does.
std::string missing_file_text();

// Opening a path that holds a NUL character.
std::string nul_in_path_text();

// Writing a file where a folder stands.
std::string folder_in_the_way_text();

}  // namespace shelvora
