#include "app/host/bridge/line_output.h"

#include <cstdio>

Status LineOutput::deliver(std::string name, std::string payload_json) {
  write_line(R"({"event":)" + Json(name).dump() + R"(,"payload":)" + payload_json + "}");
  return {};
}

void LineOutput::reply(const Json& id, const Result<Json>& outcome) {
  Json line{{"id", id}};
  if (outcome) {
    line["ok"] = *outcome;
  } else {
    line["err"] = outcome.error().text;
  }
  write_line(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void LineOutput::write_line(const std::string& line) {
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
