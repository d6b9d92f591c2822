// The shell commands on Windows: the command line that starts File Explorer, and
// what the shell's "open" and Explorer's start report.

#include <gtest/gtest.h>

#include "app/shell/windows_desktop.h"
#include "base/path_text.h"
#include "tests/support/sandbox.h"

namespace shelvora {

TEST(ExplorerCommandLine, QuotesThePathByTheUsualRules) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {LR"(C:\Photos\a.jpg)", LR"(explorer /select, C:\Photos\a.jpg)"},
      {LR"(C:\My Photos\a b.jpg)", LR"(explorer /select, "C:\My Photos\a b.jpg")"},
      {L"C:\\tab\there", L"explorer /select, \"C:\\tab\there\""},
      {LR"(C:\odd"name)", LR"(explorer /select, C:\odd\"name)"},
      {LR"(C:\My Folder\)", LR"(explorer /select, "C:\My Folder\\")"},  // the closing quote stays a quote
      {L"", LR"(explorer /select, "")"},
  };
  for (const auto& [path, line] : cases) EXPECT_EQ(explorer_select_command_line(path), line);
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
  EXPECT_TRUE(make_windows_desktop()->show_in_folder(utf8_from_path(sandbox.dir() / "no such file.txt")));
}

}  // namespace shelvora
