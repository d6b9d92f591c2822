#pragma once
// Sends the process's standard error to a file while it lives.

#include <filesystem>
#include <string>

namespace shelvora {

class StderrCapture {
 public:
  explicit StderrCapture(std::filesystem::path file);
  ~StderrCapture() { finish(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Gives standard error back and returns what was written to it.
  std::string finish();

 private:
  // The platform's part: standard error's descriptor pointed at the file, the old
  // one kept and given back.
  static int redirect_stderr(const std::filesystem::path& file);
  static void restore_stderr(int saved);

  std::filesystem::path file_;
  int saved_ = -1;
};

}  // namespace shelvora
