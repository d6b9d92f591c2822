#pragma once
// The headless bridge as a child process: requests go to its standard input, its
// output lines are read back with a timeout.

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace shelvora {

class BridgeProcess {
 public:
  BridgeProcess();  // starts shelvora-bridge with the current environment
  ~BridgeProcess();

  void send_line(const std::string& line);
  void close_input();
  // The next output line, or nothing when none arrives in time or output ended.
  std::optional<nlohmann::json> next(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Reads lines until one equals expected; every line read is appended to seen.
  bool read_until(const nlohmann::json& expected, std::vector<nlohmann::json>& seen);
  // Waits for the process to exit; its exit status, or -1 when killed or timed out.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void kill_now();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

}  // namespace shelvora
