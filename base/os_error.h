#pragma once
// The text of an operating-system error, as the user sees it.

#include <string>

namespace shelvora {

// strerror(e) followed by " (os error e)".
std::string os_error_text(int error_number);

}  // namespace shelvora
