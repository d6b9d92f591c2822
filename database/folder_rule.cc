#include "database/folder_rule.h"

#include "database/path_separator.h"

namespace shelvora {

std::string_view folder_without_trailing_separators(std::string_view folder) {
  while (!folder.empty() && folder.back() == kPathSeparator) folder.remove_suffix(1);
  return folder;
}

bool path_is_under_folder(std::string_view path, std::string_view folder) {
  if (path == folder) return true;
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == kPathSeparator;
}

// The paths strictly between the folder followed by the separator and the folder
// followed by the next byte value ('0' after '/', ']' after '\') are exactly those
// that continue the folder after a separator with at least one more byte.
std::string path_under_folder_sql(std::size_t parameter_number, std::string_view column) {
  const std::string n = "?" + std::to_string(parameter_number);
  const std::string path = "+" + std::string(column);
  static const std::string separator(1, kPathSeparator);
  static const std::string after_separator(1, static_cast<char>(kPathSeparator + 1));
  return "(" + path + " = " + n + " OR (" + path + " > " + n + " || '" + separator + "' AND " + path + " < " + n +
         " || '" + after_separator + "'))";
}

}  // namespace shelvora
