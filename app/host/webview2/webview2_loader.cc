/*
 * Loads WebView2Loader.dll from the program's folder, looks up its two entry points and asks one
 * of them for the installed runtime. load_webview2_loader comes first, since find_webview2_runtime
 * calls through the pointers it fills in. Failures come back as text for the user, with
 * hresult_text supplying the system's wording and the number.
 */
#include "app/host/webview2/webview2_loader.h"

#include <cstdio>
#include <string_view>

#include "base/wide_text_windows.h"

namespace shelvora {

namespace {

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L".";
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length is a whole path. Otherwise the buffer doubles, from 260 to 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/"));
}

}  // namespace

std::string hresult_text(HRESULT result) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast of &buffer. On failure buffer stays null, which LocalFree accepts.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? utf8_from_wide(std::wstring_view(buffer, length)) : "unknown error";
  LocalFree(buffer);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied (0x80070005)".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  return text + " (" + number + ")";
}

Result<WebView2Loader> load_webview2_loader() {
  const std::wstring path = program_folder() + L"\\WebView2Loader.dll";
  // The altered search path makes Windows look for the DLL's own dependencies in its folder first.
  HMODULE dll = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (dll == nullptr) {
    return fail("WebView2Loader.dll could not be loaded from the program's folder: " +
                hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  WebView2Loader loader{};
  // GetProcAddress gives a generic pointer; the SDK's header names the true types.
  loader.create_environment = reinterpret_cast<decltype(loader.create_environment)>(
      reinterpret_cast<void*>(GetProcAddress(dll, "CreateCoreWebView2EnvironmentWithOptions")));
  loader.runtime_version = reinterpret_cast<decltype(loader.runtime_version)>(
      reinterpret_cast<void*>(GetProcAddress(dll, "GetAvailableCoreWebView2BrowserVersionString")));
  if (loader.create_environment == nullptr || loader.runtime_version == nullptr)
    return fail("WebView2Loader.dll in the program's folder is not the one Shelvora was built with");
  return loader;  // the DLL stays loaded for the whole run
}

Result<std::string> find_webview2_runtime(const WebView2Loader& loader) {
  LPWSTR version = nullptr;
  const HRESULT result = loader.runtime_version(nullptr, &version);
  if (SUCCEEDED(result) && version != nullptr) {
    std::string text = utf8_from_wide(version);
    CoTaskMemFree(version);
    return text;
  }
  // A call that succeeds without giving a version also counts as missing; it is shown as "file not
  // found", since a success code would contradict the message.
  return fail(
      "the Microsoft Edge WebView2 Runtime, which shows Shelvora's window, is not installed. Install the "
      "Evergreen WebView2 Runtime from Microsoft (search for \"WebView2 Runtime\"), then start Shelvora "
      "again. (" + hresult_text(SUCCEEDED(result) ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : result) + ")");
}

}  // namespace shelvora
