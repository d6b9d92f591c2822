#pragma once
// Standard output of the headless bridge: one JSON object per line, written whole.
// Replies come from the main thread, events from any thread; a lock keeps lines
// from interleaving and each thread's lines in order.

#include <mutex>
#include <string>

#include "app/commands/dispatch.h"
#include "app/core/events.h"

namespace shelvora {

class LineOutput : public EventSink {
 public:
  // {"event":name,"payload":payload}
  Status deliver(std::string name, std::string payload_json) override;
  // {"id":id,"ok":value} or {"id":id,"err":text}
  void reply(const Json& id, const Result<Json>& outcome);

 private:
  void write_line(const std::string& line);
  std::mutex mutex_;
};

}  // namespace shelvora
