/*
 * All three functions end in one format: ENOENT, 2 on Linux, gives text such as "No such file or
 * directory (os error 2)".
 */
#include <cerrno>
#include <cstring>

#include "base/os_error.h"

namespace shelvora {

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) { return os_error_text(error.value()); }

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace shelvora
