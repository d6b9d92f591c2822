/*
 * Speaks a line protocol with the bridge over Child, which owns the process and both pipes. Output
 * arrives in chunks of no fixed size, collects in buffer_ and leaves it through next as one parsed
 * JSON value per line; read_until repeats next. Destruction closes the input, allows time for an
 * exit, then kills.
 */
#include "tests/e2e/bridge_process.h"

#include <algorithm>

namespace shelvora {

BridgeProcess::BridgeProcess() : BridgeProcess(0) {}

BridgeProcess::BridgeProcess(std::size_t output_pipe_bytes) : child_(std::make_unique<Child>(output_pipe_bytes)) {}

BridgeProcess::~BridgeProcess() {
  close_input();
  if (child_->running() && wait_exit(std::chrono::seconds(10)) == -1) kill_now();
}

void BridgeProcess::send_line(const std::string& line) { child_->write(line + "\n"); }

void BridgeProcess::close_input() { child_->close_input(); }

std::optional<nlohmann::json> BridgeProcess::next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // A chunk can hold several lines or part of one: from "{}\n[1" this call returns {} and "[1"
    // stays until its newline comes.
    if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return nlohmann::json::parse(line);
    }
    // A time-out already spent still looks once at what is there.
    const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 deadline - std::chrono::steady_clock::now()));
    const std::optional<std::string> chunk = child_->read_some(left);
    if (!chunk) return std::nullopt;
    buffer_ += *chunk;
  }
}

bool BridgeProcess::read_until(const nlohmann::json& expected, std::vector<nlohmann::json>& seen) {
  // The default timeout starts anew for each line, so the reading as a whole has no time limit.
  while (auto line = next()) {
    seen.push_back(*line);
    if (*line == expected) return true;
  }
  return false;
}

int BridgeProcess::wait_exit(std::chrono::milliseconds timeout) { return child_->wait_exit(timeout); }

void BridgeProcess::kill_now() { child_->kill_now(); }

std::size_t BridgeProcess::unread_bytes() const { return child_->bytes_in_pipe() + buffer_.size(); }

}  // namespace shelvora
