#pragma once
// An event sink for tests: records every event in arrival order and lets a test wait
// for one, without sleeping.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/events.h"

namespace shelvora {

struct RecordedEvent {
  std::string name;
  std::string payload;  // compact JSON text
  bool operator==(const RecordedEvent&) const = default;
};

class RecordingSink : public EventSink {
 public:
  Status deliver(std::string name, std::string payload_json) override;

  std::vector<RecordedEvent> events() const;
  // Only the "scan-progress" texts, decoded from their JSON strings.
  std::vector<std::string> progress_texts() const;
  // Waits until some recorded event satisfies pred (checked on every arrival).
  // Returns false after the timeout.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Waits for the named status event with the given running value, counting from index from.
  bool wait_for_status(const std::string& name, bool running, std::size_t from = 0,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  void clear();

  // When set, deliver fails with this text (a sink whose window is gone).
  void fail_with(std::string text);
  // Called on the broadcasting thread for every event after it is recorded; a test
  // uses it to act at an exact point of a job (raise a stop flag, hold the job).
  // Set it before the job starts.
  void on_event(std::function<void(const RecordedEvent&)> hook);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<RecordedEvent> events_;
  std::string failure_;
  std::function<void(const RecordedEvent&)> hook_;
};

// A gate a job's thread waits at until the test opens it.
class Gate {
 public:
  void wait();
  void open();
  bool wait_until_reached(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool reached_ = false;
};

}  // namespace shelvora
