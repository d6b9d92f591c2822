/*
 * Redirects standard error on construction and restores it once in finish(); saved_ at -1 lets the
 * destructor call finish() again.
 */
#include "tests/support/stderr_capture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace shelvora {

StderrCapture::StderrCapture(std::filesystem::path file) : file_(std::move(file)) {
  // Text buffered earlier must reach the old target, not the file.
  std::fflush(stderr);
  saved_ = redirect_stderr(file_);
}

std::string StderrCapture::finish() {
  if (saved_ >= 0) {
    std::fflush(stderr);
    restore_stderr(saved_);
    saved_ = -1;
  }
  std::ifstream in(file_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace shelvora
