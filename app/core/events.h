#pragma once
// Broadcasting events to the page. Any thread may call these; they return at once.
// Events broadcast by one thread reach the listeners in the order broadcast.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace shelvora {

// Where events go: the window queues them to its main loop, the headless bridge
// writes them to standard output, tests record them. Implementations must be safe
// to call from any thread, keep each thread's order, and drop nothing but a
// count that a later count of its job replaced (deliver_count).
class EventSink {
 public:
  virtual ~EventSink() = default;
  // payload_json is compact JSON text. A failure means the event was not delivered.
  virtual Status deliver(std::string name, std::string payload_json) = 0;
  // A job's count (see emit_count); the calling thread is the job. A sink whose
  // reader may lag must never make the job wait for it: it may keep only the
  // latest of the job's counts that wait together. By default, delivered as any event.
  virtual Status deliver_count(std::string name, std::string payload_json) {
    return deliver(std::move(name), std::move(payload_json));
  }
};

// Fails when the name holds a character other than letters, digits, '-', '/', ':' and '_'.
Status broadcast(EventSink& sink, std::string_view name, std::string payload_json);

Status emit_progress(EventSink& sink, std::string_view text);
// A progress text that says how far the calling thread's job has come ("Indexed
// 500 / 2000"). The job's next count makes it stale, so a job may send it while it
// holds the catalogue's write lock: no sink waits for a reader to take a count.
Status emit_count(EventSink& sink, std::string_view text);
Status emit_scan_status(EventSink& sink, bool running);
Status emit_reset_status(EventSink& sink, bool running);
Status emit_thumbnail_status(EventSink& sink, bool running);

}  // namespace shelvora
