// The shell commands on Windows: the command line that starts File Explorer, the
// paths the shell is given, and what the shell's "open" and Explorer's start report.

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/windows_desktop.h"
#include "base/path_text.h"
#include "base/wide_text_windows.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

std::wstring module_folder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return path.substr(0, path.find_last_of(L'\\'));
}

// The current folder, set for the life of the guard.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) {
    saved_.resize(GetCurrentDirectoryW(MAX_PATH, saved_.data()));
    set_ = SetCurrentDirectoryW(folder.c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }
  bool set() const { return set_; }

 private:
  std::wstring saved_ = std::wstring(MAX_PATH, L'\0');
  bool set_ = false;
};

// Ends, when the test ends, every File Explorer this process started. Wine's
// Explorer, given a file that exists, opens a window and stays; it would keep the
// wine session, and with it the test's output, open for good.
class EndsStartedExplorers {
 public:
  EndsStartedExplorers() = default;
  EndsStartedExplorers(const EndsStartedExplorers&) = delete;
  EndsStartedExplorers& operator=(const EndsStartedExplorers&) = delete;
  ~EndsStartedExplorers() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ParentProcessID != GetCurrentProcessId() || _wcsicmp(entry.szExeFile, L"explorer.exe") != 0)
        continue;
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
      if (process == nullptr) continue;
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
    CloseHandle(snapshot);
  }
};

// Volume and file number: the same file whichever path reached it.
std::pair<DWORD, std::uint64_t> file_number(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {0, 0};
  BY_HANDLE_FILE_INFORMATION info{};
  GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  return {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

TEST(ExplorerCommandLine, NamesExplorerByItsFullPathAndQuotesByTheUsualRules) {
  const std::wstring explorer = LR"(C:\Windows\explorer.exe)";
  const std::pair<std::wstring, std::wstring> cases[] = {
      {LR"(C:\Photos\a.jpg)", LR"(C:\Windows\explorer.exe /select, C:\Photos\a.jpg)"},
      {LR"(C:\My Photos\a b.jpg)", LR"(C:\Windows\explorer.exe /select, "C:\My Photos\a b.jpg")"},
      {L"C:\\tab\there", L"C:\\Windows\\explorer.exe /select, \"C:\\tab\there\""},
      {LR"(C:\odd"name)", LR"(C:\Windows\explorer.exe /select, C:\odd\"name)"},
      // the closing quote stays a quote
      {LR"(C:\My Folder\)", LR"(C:\Windows\explorer.exe /select, "C:\My Folder\\")"},
      {L"", LR"(C:\Windows\explorer.exe /select, "")"},
  };
  for (const auto& [path, line] : cases) EXPECT_EQ(explorer_select_command_line(explorer, path), line);
  EXPECT_EQ(explorer_select_command_line(LR"(D:\Win Dir\explorer.exe)", LR"(C:\a.jpg)"),
            LR"("D:\Win Dir\explorer.exe" /select, C:\a.jpg)");
}

TEST(WindowsDesktop, OpeningWhatDoesNotExistFailsWithIoError) {
  Sandbox sandbox;
  const auto desktop = make_windows_desktop();
  for (const std::string& path : {utf8_from_path(sandbox.dir() / "missing.txt"), std::string("a\0b", 3)}) {
    const Status opened = desktop->open_path(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text, "IO error");
  }
}

// Explorer is started and not watched: a path that does not exist is its business.
TEST(WindowsDesktop, ShowingAFileStartsExplorerEvenForAMissingPath) {
  Sandbox sandbox;
  const EndsStartedExplorers ends_explorers;  // before the sandbox goes
  EXPECT_TRUE(make_windows_desktop()->show_in_folder(utf8_from_path(sandbox.dir() / "no such file.txt")));
}

// An explorer.exe in the current folder (a downloads folder, a share) is never the
// one started.
TEST(WindowsDesktop, ShowingAFileNeverRunsAnExplorerFromTheCurrentFolder) {
  Sandbox sandbox;
  const EndsStartedExplorers ends_explorers;  // before the sandbox goes
  const std::filesystem::path planted = sandbox.dir() / "explorer.exe";
  ASSERT_TRUE(CopyFileW((module_folder() + L"\\planted-explorer.exe").c_str(), planted.c_str(), FALSE));
  const std::filesystem::path picture = sandbox.write_file("a.jpg", "x");
  {
    const CurrentFolder current(sandbox.dir());
    ASSERT_TRUE(current.set());
    ASSERT_TRUE(make_windows_desktop()->show_in_folder("a.jpg"));
  }
  // A started program leaves its mark within moments; give it a few seconds.
  const std::filesystem::path mark = sandbox.dir() / "planted-explorer-ran";
  for (int i = 0; i < 50 && !std::filesystem::exists(mark); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(std::filesystem::exists(mark));
}

// The shell takes no \\?\ prefix and may not reach past MAX_PATH: the path it gets
// is the plain one, shortened where it is too long, and names the same file.
TEST(ShellPath, IsPlainAndWithinMaxPathWhereShortNamesReach) {
  const std::pair<std::string, std::wstring> cases[] = {
      {R"(\\?\C:\Photos\CON\aux.jpg)", LR"(C:\Photos\CON\aux.jpg)"},
      {R"(\\?\UNC\server\share\a.jpg)", LR"(\\server\share\a.jpg)"},
      {R"(C:/Photos/./x/../ends in a dot.)", LR"(C:\Photos\ends in a dot.)"},
      {R"(\\?\Volume{0b1c2d3e-0000-0000-0000-100000000000}\a.jpg)",
       LR"(\\?\Volume{0b1c2d3e-0000-0000-0000-100000000000}\a.jpg)"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(path_for_shell(path), expected) << path;

  Sandbox sandbox;
  std::wstring folder = LR"(\\?\)" + sandbox.dir().wstring();
  for (int level = 0; level < 8; ++level) {
    folder += L"\\a-folder-name-of-some-forty-characters-" + std::to_wstring(level);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  const std::wstring file = folder + L"\\picture with a long name.jpg";
  HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  ASSERT_GT(file.size(), std::size_t(MAX_PATH));

  const std::wstring shell_path = path_for_shell(utf8_from_wide(file.substr(4)));
  EXPECT_LT(shell_path.size(), std::size_t(MAX_PATH)) << utf8_from_wide(shell_path);
  EXPECT_FALSE(shell_path.starts_with(LR"(\\?\)"));
  EXPECT_NE(file_number(shell_path).second, 0u);
  EXPECT_EQ(file_number(shell_path), file_number(file));
}

}  // namespace shelvora
