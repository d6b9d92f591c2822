#pragma once
// The headless bridge as a child process: requests go to its standard input, its
// output lines are read back with a timeout.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace shelvora {

class BridgeProcess {
 public:
  BridgeProcess();  // starts shelvora-bridge with the current environment
  // The same, its output pipe made to hold only about output_pipe_bytes (the system
  // rounds up to what it can make), so that a reader who stops reading blocks the
  // bridge after a few lines.
  explicit BridgeProcess(std::size_t output_pipe_bytes);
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
  // Bytes the bridge wrote that nobody has read yet: those in the pipe and those
  // read from it but not yet taken by next().
  std::size_t unread_bytes() const;

  // The system's part: the child and the two pipes to it.
  class Child;

 private:
  std::unique_ptr<Child> child_;
  std::string buffer_;
};

// What each system provides for BridgeProcess.
class BridgeProcess::Child {
 public:
  // Starts the bridge, its standard input and output connected to us; its output
  // pipe of the system's usual size, or about output_pipe_bytes when not 0.
  explicit Child(std::size_t output_pipe_bytes);
  ~Child();  // closes what is left open; the process is waited for or killed before
  void write(const std::string& data);
  void close_input();
  // Bytes from its output as soon as some are there; nothing after the timeout or
  // at the end of output.
  std::optional<std::string> read_some(std::chrono::milliseconds timeout);
  int wait_exit(std::chrono::milliseconds timeout);
  void kill_now();
  bool running() const;
  std::size_t bytes_in_pipe() const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace shelvora
