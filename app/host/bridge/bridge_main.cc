// shelvora-bridge: the command dispatcher without a window. Reads one JSON request
// per line on standard input ({"id":1,"cmd":"search_files","args":{"query":"x"}}),
// answers each with {"id":1,"ok":...} or {"id":1,"err":"..."}, and writes every
// event as {"event":"scan-status","payload":{"running":true}} when it is broadcast.
// At end of input it waits for running jobs to finish, then exits 0.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

#include "app/commands/wire.h"
#include "app/host/bridge/line_output.h"
#include "app/host/bridge/standard_streams.h"
#include "app/shell/headless_desktop.h"
#include "base/os_error.h"

using namespace shelvora;

namespace {

void handle_line(const std::string& line, const AppHandle& app, LineOutput& out) {
  Request request = read_request(line);
  if (!request.call) {
    out.reply(request.id, std::unexpected(request.call.error()));
    return;
  }
  dispatch_guarded(request.call->command, request.call->args, app,
                   [&out, id = std::move(request.id)](Result<Json> outcome) { out.reply(id, outcome); });
}

}  // namespace

int main() {
  use_binary_standard_streams();
  std::shared_ptr<LineOutput> output;
  try {
    output = std::make_shared<LineOutput>();
  } catch (const std::system_error& error) {
    const std::string text = "shelvora-bridge: cannot start the output thread: " + os_error_text(error.code()) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
  }
  AppHandle app{std::make_shared<AppState>(), output, make_headless_desktop()};
  LineOutput& out = *output;
  output.reset();  // from here on app.sink is the main thread's only reference

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    handle_line(line, app, out);
  }

  // Every job thread holds a copy of the sink until its last event is queued; the
  // last copy, app's, writes what waits before the program ends.
  while (app.sink.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 0;
}
