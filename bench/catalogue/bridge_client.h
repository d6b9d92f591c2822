#pragma once
// A shelvora-bridge process for the benchmark: requests written as JSON lines to its
// standard input, each answer read back from its standard output and timed, the
// events that come between them counted.

#include <string>
#include <sys/types.h>

namespace shelvora {

namespace bench {

class BridgeClient {
 public:
  // Starts the program with APPDATA set to appdata; its standard error goes nowhere.
  BridgeClient(const std::string& program, const std::string& appdata);
  ~BridgeClient();  // closes its input and waits for it to end
  BridgeClient(const BridgeClient&) = delete;
  BridgeClient& operator=(const BridgeClient&) = delete;

  struct Answer {
    double seconds;    // from writing the request to reading its answer
    std::string line;  // the answer line
  };
  // One request; dies when the answer is a failure.
  Answer request(const std::string& command, const std::string& args_json);
  // True once an event line holding this text was read.
  bool saw_event(const std::string& text) const { return events_.find(text) != std::string::npos; }
  long events() const { return event_count_; }

 private:
  std::string read_line();
  pid_t child_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffered_;
  std::string events_;  // the last few event lines
  long event_count_ = 0;
  long next_id_ = 1;
};

}  // namespace bench

}  // namespace shelvora
