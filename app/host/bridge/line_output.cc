#include "app/host/bridge/line_output.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "app/commands/wire.h"

namespace shelvora {

namespace {

// What waits for a reader who stopped reading before senders wait too: thousands of
// events, or a few large replies.
constexpr std::size_t kWaitingBytes = std::size_t{1} << 20;
// A reader that keeps up never has this many lines waiting: it sees every count,
// however late the writer thread wakes.
constexpr std::size_t kMergeFromLines = 32;

// The calling thread's number, for the queue to tell jobs apart. Never reused, unlike
// a thread id: a new job's counts never take the place of an ended job's.
std::uint64_t this_thread_number() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t number = next.fetch_add(1);
  return number;
}

std::string event_line(const std::string& name, const std::string& payload_json) {
  return R"({"event":)" + json_text(Json(name)) + R"(,"payload":)" + payload_json + "}";
}

}  // namespace

LineOutput::LineOutput() : queue_(kWaitingBytes, kMergeFromLines), writer_([this] { write_lines(); }) {}

LineOutput::~LineOutput() {
  queue_.close();
  writer_.join();
}

Status LineOutput::deliver(std::string name, std::string payload_json) {
  queue_.push(this_thread_number(), event_line(name, payload_json));
  return {};
}

Status LineOutput::deliver_count(std::string name, std::string payload_json) {
  queue_.push_count(this_thread_number(), event_line(name, payload_json));
  return {};
}

void LineOutput::reply(const Json& id, const Result<Json>& outcome) {
  queue_.push(this_thread_number(), answer_text(outcome, &id));
}

// A failed write (the reader is gone) is not reported: nobody is left to read it.
void LineOutput::write_lines() {
  for (std::vector<std::string> batch = queue_.take(); !batch.empty(); batch = queue_.take()) {
    for (const std::string& line : batch) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    }
    std::fflush(stdout);
  }
}

}  // namespace shelvora
