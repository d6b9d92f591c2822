// The \\?\ form every file operation uses: names the system's own normalisation
// would change (device names, a closing dot or space) are kept as written.

#include <windows.h>

#include <gtest/gtest.h>

#include "base/wide_text_windows.h"

namespace shelvora {

TEST(ExtendedLengthPath, KeepsEveryNameAsWrittenAndResolvesOnlyDotsAndSeparators) {
  const std::pair<std::string, std::wstring> cases[] = {
      {R"(C:\Photos\CON)", LR"(\\?\C:\Photos\CON)"},
      {R"(C:\Photos\aux.jpg)", LR"(\\?\C:\Photos\aux.jpg)"},
      {R"(C:\Photos\COM1.d\nul.folder\NUL)", LR"(\\?\C:\Photos\COM1.d\nul.folder\NUL)"},
      {R"(C:\Photos\ends in a dot.)", LR"(\\?\C:\Photos\ends in a dot.)"},
      {R"(C:\Photos\ends in a space \x)", LR"(\\?\C:\Photos\ends in a space \x)"},
      {R"(C:\Photos\...)", LR"(\\?\C:\Photos\...)"},
      {R"(c:/Photos//a/./b/../c.jpg/)", LR"(\\?\c:\Photos\a\c.jpg)"},
      {R"(C:\)", LR"(\\?\C:\)"},
      {R"(C:\..\..)", LR"(\\?\C:\)"},
      {R"(\\server\share\CON\aux.jpg)", LR"(\\?\UNC\server\share\CON\aux.jpg)"},
      {R"(//server/share/../x)", LR"(\\?\UNC\server\share\x)"},
      {R"(\\?\C:\Photos\CON)", LR"(\\?\C:\Photos\CON)"},
      {"C:\\Ünïcödé ✓\\naïve", L"\\\\?\\C:\\Ünïcödé ✓\\naïve"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(extended_length_path(path), expected) << path;
}

// A relative path hangs from the current folder; its names are kept as written.
TEST(ExtendedLengthPath, HangsARelativePathFromTheCurrentFolder) {
  std::wstring current(MAX_PATH, L'\0');
  current.resize(GetCurrentDirectoryW(MAX_PATH, current.data()));
  ASSERT_FALSE(current.empty());
  if (current.ends_with(L'\\')) current.pop_back();
  const std::wstring expected = LR"(\\?\)" + current + LR"(\CON\aux.jpg)";
  EXPECT_EQ(extended_length_path(R"(CON\aux.jpg)"), expected);
  EXPECT_EQ(extended_length_path(R"(.\x\..\CON\aux.jpg)"), expected);
  EXPECT_EQ(extended_length_path(""), L"");
}

}  // namespace shelvora
