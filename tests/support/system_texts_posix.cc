/*
 * Fixed texts with the Linux wording and numbers of ENOENT, EINVAL and EISDIR.
 */
#include "tests/support/system_texts.h"

namespace shelvora {

std::string missing_file_text() { return "No such file or directory (os error 2)"; }

std::string nul_in_path_text() { return "Invalid argument (os error 22)"; }

std::string folder_in_the_way_text() { return "Is a directory (os error 21)"; }

}  // namespace shelvora
