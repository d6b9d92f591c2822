/*
 * Drives one scan at a time to its end and shapes lists so tests can compare them.
 */
#include "tests/integration/scan_helpers.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/path_text.h"

namespace shelvora {

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

void scan_and_wait(TestApp& app, const std::filesystem::path& folder) {
  // Counted before the call, so an earlier scan's closing status cannot end this wait.
  const std::size_t from = app.sink->events().size();
  ASSERT_EQ(app.call("scan_folder", Json{{"path", utf8_from_path(folder)}}.dump()), "null");
  ASSERT_TRUE(app.sink->wait_for_status("scan-status", false, from));
}

std::vector<std::string> texts_from(const TestApp& app, std::size_t from) {
  auto all = app.sink->progress_texts();
  // Clamped so a start past the end gives an empty list: with 3 texts, 5 becomes 3.
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

}  // namespace shelvora
