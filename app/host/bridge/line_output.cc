#include "app/host/bridge/line_output.h"

#include <cstdio>

#include "app/commands/wire.h"

namespace shelvora {

Status LineOutput::deliver(std::string name, std::string payload_json) {
  write_line(R"({"event":)" + json_text(Json(name)) + R"(,"payload":)" + payload_json + "}");
  return {};
}

void LineOutput::reply(const Json& id, const Result<Json>& outcome) { write_line(answer_text(outcome, &id)); }

void LineOutput::write_line(const std::string& line) {
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace shelvora
