/*
 * Runs the bridge as a child process joined by two pipes and exchanges one JSON line per message
 * with it. A request goes out under a fresh id, then lines are read until one opens with that id;
 * the lines passed over count as events. One request is in flight at a time, so the calling thread
 * does both the writing and the reading.
 */
#include "bench/catalogue/bridge_client.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "bench/catalogue/bench_context.h"

namespace shelvora {

namespace bench {

BridgeClient::BridgeClient(const std::string& program, const std::string& appdata) {
  int in[2], out[2];
  // dup2 clears close-on-exec on its copies, so the child keeps just its standard streams. Were it
  // to inherit the write end of its own input, closing to_child_ would never give it end of file.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) die("pipe failed");
  ::signal(SIGPIPE, SIG_IGN);
  child_ = ::fork();
  if (child_ < 0) die("fork failed");
  if (child_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::setenv("APPDATA", appdata.c_str(), 1);
    ::execl(program.c_str(), program.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
}

// The order matters: a child still waiting for input would make waitpid block for ever if the pipe
// were not closed first.
BridgeClient::~BridgeClient() {
  ::close(to_child_);
  int status = 0;
  ::waitpid(child_, &status, 0);
  ::close(from_child_);
}

std::string BridgeClient::read_line() {
  while (true) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      // Bytes after the newline stay in buffered_ for the next call, as one read can bring several
      // lines.
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    char chunk[1 << 16];
    const ssize_t got = ::read(from_child_, chunk, sizeof chunk);
    if (got <= 0) die("shelvora-bridge ended without answering");
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

BridgeClient::Answer BridgeClient::request(const std::string& command, const std::string& args_json) {
  const std::string id = std::to_string(next_id_++);
  const std::string line = "{\"id\":" + id + ",\"cmd\":\"" + command + "\",\"args\":" + args_json + "}\n";
  Stopwatch t;
  if (::write(to_child_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) die("cannot write to shelvora-bridge");
  // The closing comma keeps id 1 from matching an answer to id 12.
  const std::string prefix = "{\"id\":" + id + ",";
  while (true) {
    std::string answer = read_line();
    if (answer.rfind(prefix, 0) == 0) {
      const double seconds = t.seconds();
      if (answer.find("\"err\":") == prefix.size()) die("shelvora-bridge: " + command + " failed: " + answer);
      return Answer{seconds, std::move(answer)};
    }
    ++event_count_;
    events_ += answer;
    if (events_.size() > 4096) events_.erase(0, events_.size() - 4096);
  }
}

}  // namespace bench

}  // namespace shelvora
