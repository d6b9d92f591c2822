#pragma once
// Standard output of the headless bridge: one JSON object per line, written whole.
// Replies come from the main thread, events from any thread. Every line goes through
// one queue to one writer thread, so lines never interleave and leave in the order
// they were sent. A reader that stops reading never holds up a job's count (sent
// with the catalogue's write lock held); other lines wait, once a budget of them waits.

#include <string>
#include <thread>

#include "app/commands/dispatch.h"
#include "app/core/events.h"
#include "app/host/bridge/line_queue.h"

namespace shelvora {

class LineOutput : public EventSink {
 public:
  // Starts the writer thread; throws std::system_error when it cannot.
  LineOutput();
  // Writes every line still waiting, then ends the writer thread. Called when no
  // other thread sends any more.
  ~LineOutput() override;
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // {"event":name,"payload":payload}
  Status deliver(std::string name, std::string payload_json) override;
  Status deliver_count(std::string name, std::string payload_json) override;
  // {"id":id,"ok":value} or {"id":id,"err":text}
  void reply(const Json& id, const Result<Json>& outcome);

 private:
  void write_lines();  // the writer thread's body

  LineQueue queue_;
  std::thread writer_;  // started last: it reads queue_
};

}  // namespace shelvora
