#include <windows.h>

#include "base/os_error.h"
#include "base/wide_text_windows.h"

namespace shelvora {

std::string os_error_text(int error_number) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? utf8_from_wide(std::wstring_view(text, length)) : "Unknown error";
  LocalFree(text);
  // The system's texts end with a full stop and a line break; the full stop stays.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
  // The C++ library reports some failures as errno values, not system error codes.
  if (error.category() == std::system_category()) return os_error_text(error.value());
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string last_os_error_text() { return os_error_text(static_cast<int>(GetLastError())); }

}  // namespace shelvora
