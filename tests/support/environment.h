#pragma once
// What tests do to their own process on every system: set or clear an environment
// variable, make a fresh temporary folder.

#include <filesystem>
#include <optional>
#include <string>

namespace shelvora {

// The variable set to the path, or cleared when there is none.
void set_environment(const std::string& name, const std::optional<std::filesystem::path>& value);

// The variable's value, if it is set.
std::optional<std::filesystem::path> environment_path(const std::string& name);

// A new, empty folder under the system's temporary folder, its name starting with
// the prefix.
std::filesystem::path make_temporary_folder(const std::string& prefix);

}  // namespace shelvora
