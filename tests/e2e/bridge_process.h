#pragma once
// The headless bridge as a child process: requests go to its standard input, its
// output lines are read back with a timeout.

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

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

  // The system's part: the child and the two pipes to it.
  class Child;

 private:
  std::unique_ptr<Child> child_;
  std::string buffer_;
};

// What each system provides for BridgeProcess.
class BridgeProcess::Child {
 public:
  Child();  // starts the bridge, its standard input and output connected to us
  ~Child();  // closes what is left open; the process is waited for or killed before
  void write(const std::string& data);
  void close_input();
  // Bytes from its output as soon as some are there; nothing after the timeout or
  // at the end of output.
  std::optional<std::string> read_some(std::chrono::milliseconds timeout);
  int wait_exit(std::chrono::milliseconds timeout);
  void kill_now();
  bool running() const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace shelvora
