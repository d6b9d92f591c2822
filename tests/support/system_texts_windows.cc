#include <windows.h>

#include "base/os_error.h"
#include "tests/support/system_texts.h"

namespace shelvora {

// The wording differs between Windows versions and wine; the numbers do not.
std::string missing_file_text() { return os_error_text(ERROR_FILE_NOT_FOUND); }

std::string nul_in_path_text() { return os_error_text(ERROR_INVALID_NAME); }

std::string folder_in_the_way_text() { return os_error_text(ERROR_ACCESS_DENIED); }

}  // namespace shelvora
