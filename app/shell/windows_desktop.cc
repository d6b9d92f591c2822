#include "app/shell/windows_desktop.h"

#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include "base/os_error.h"
#include "base/wide_text_windows.h"

namespace shelvora {

namespace {

// The folder the user confirms in the common item dialog, or nothing.
std::optional<std::string> choose_folder() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return std::nullopt;
  std::optional<std::string> chosen;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                 reinterpret_cast<void**>(&dialog)))) {
    IShellItem* item = nullptr;
    wchar_t* path = nullptr;
    if (SUCCEEDED(dialog->SetOptions(FOS_PICKFOLDERS)) && SUCCEEDED(dialog->Show(nullptr)) &&
        SUCCEEDED(dialog->GetResult(&item)) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      chosen = utf8_from_wide(path);
    }
    CoTaskMemFree(path);
    if (item) item->Release();
    dialog->Release();
  }
  CoUninitialize();
  return chosen;
}

bool shell_open(const std::wstring& path) {
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOW));
  return result > 32;
}

// One argument as Windows' command-line parser reads it back: quoted when it holds
// a space or a tab or is empty, backslashes doubled before a quote, quotes escaped.
void append_argument(std::wstring& line, const std::wstring& argument) {
  const bool quote = argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos;
  if (quote) line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      if (c == L'"') line.append(backslashes + 1, L'\\');
      backslashes = 0;
    }
    line += c;
  }
  if (quote) line.append(backslashes, L'\\') += L'"';
}

class WindowsDesktop : public Desktop {
 public:
  void pick_folder(std::function<void(std::optional<std::string>)> done) override { done(choose_folder()); }

  Status open_path(const std::string& path) override {
    if (path.find('\0') != std::string::npos) return fail("IO error");
    const std::wstring wide = wide_from_utf8(path);
    if (shell_open(wide)) return {};
    const std::wstring full = full_path_name(wide);
    if (full.empty() || !shell_open(full)) return fail("IO error");
    return {};
  }

  Status show_in_folder(const std::string& path) override {
    // A NUL would end the command line early and show another file.
    if (path.find('\0') != std::string::npos) return fail(os_error_text(ERROR_INVALID_NAME));
    std::wstring line = explorer_select_command_line(wide_from_utf8(path));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return fail("program not found");
      return fail(os_error_text(static_cast<int>(error)));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
  }
};

}  // namespace

std::wstring explorer_select_command_line(const std::wstring& path) {
  std::wstring line = L"explorer";
  for (const std::wstring& argument : {std::wstring(L"/select,"), path}) {
    line += L' ';
    append_argument(line, argument);
  }
  return line;
}

std::shared_ptr<Desktop> make_windows_desktop() { return std::make_shared<WindowsDesktop>(); }

}  // namespace shelvora
