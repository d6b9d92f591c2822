#include "tests/e2e/bridge_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace shelvora {

BridgeProcess::BridgeProcess() {
  int in[2], out[2];
  // Close-on-exec: a second bridge must not inherit this one's input, or this one
  // never sees the end of it.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execl(SHELVORA_BRIDGE_PATH, SHELVORA_BRIDGE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
}

BridgeProcess::~BridgeProcess() {
  close_input();
  if (pid_ > 0 && wait_exit(std::chrono::seconds(10)) == -1) kill_now();
  if (from_child_ >= 0) close(from_child_);
}

void BridgeProcess::send_line(const std::string& line) {
  const std::string data = line + "\n";
  if (write(to_child_, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    throw std::runtime_error("write to bridge failed");
  }
}

void BridgeProcess::close_input() {
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
}

std::optional<nlohmann::json> BridgeProcess::next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return nlohmann::json::parse(line);
    }
    // A time-out already spent still looks once at what is there.
    const auto left = std::max<std::chrono::milliseconds::rep>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd p{from_child_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char chunk[65536];
    const ssize_t n = read(from_child_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool BridgeProcess::read_until(const nlohmann::json& expected, std::vector<nlohmann::json>& seen) {
  while (auto line = next()) {
    seen.push_back(*line);
    if (*line == expected) return true;
  }
  return false;
}

int BridgeProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

void BridgeProcess::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace shelvora
