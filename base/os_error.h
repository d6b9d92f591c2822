#pragma once
// The text of an operating-system error, as the user sees it.

#include <string>
#include <system_error>

namespace shelvora {

// The system's text for the error number followed by " (os error N)": strerror's
// for an errno value on Linux, FormatMessage's for a system error code on Windows.
std::string os_error_text(int error_number);

// The same for an error a library reported.
std::string os_error_text(const std::error_code& error);

// The same for the calling thread's last error (errno, or GetLastError on Windows).
std::string last_os_error_text();

}  // namespace shelvora
