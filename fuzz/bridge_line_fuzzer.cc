// One line of the headless bridge: request decoding, argument checks and the
// dispatch of every command, against a real catalogue in a private folder (APPDATA)
// and the headless desktop. An input may hold a few lines, run one after another as
// the bridge does; after each line the harness waits for every job it started.
// Holds for every input: each call is answered exactly once, before dispatch returns,
// with an answer that is valid JSON; the jobs end within a bound; every job that said
// running: true last said running: false; all job flags are free afterwards.
//
// The private folder also holds the desktop: no applications, no session bus, no GIO
// modules, so open_in_explorer and show_in_folder launch nothing. Scans stay inside
// the private folder: a path that could leave it is moved below "elsewhere/".

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/wire.h"
#include "fuzz/fuzz_support.h"
#include "app/shell/headless_desktop.h"

using namespace shelvora;
namespace fs = std::filesystem;

namespace {

using fuzz_support::check;

// Records the last running value of each status event; checks each payload is JSON.
class StatusSink : public EventSink {
 public:
  Status deliver(std::string name, std::string payload_json) override {
    const Json payload = Json::parse(payload_json, nullptr, false);
    check(!payload.is_discarded(), "an event payload that is not JSON");
    if (name.ends_with("-status")) {
      check(payload.is_object() && payload["running"].is_boolean(), "a status event without running");
      std::lock_guard lock(mutex_);
      last_running_[name] = payload["running"].get<bool>();
    }
    return {};
  }
  bool any_left_running() const {
    std::lock_guard lock(mutex_);
    for (const auto& [name, running] : last_running_)
      if (running) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, bool> last_running_;
};

struct World {
  fs::path root;  // the private folder; scans stay below it
  AppHandle app;
};

void put_env(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }

World& world() {
  static World made = [] {
    World w;
    w.root = fuzz_support::private_folder();
    for (const char* folder :
         {"appdata", "home", "xdg-data", "xdg-config", "gio-modules", "tree/sub/deeper", "elsewhere"})
      fs::create_directories(w.root / folder);
    put_env("APPDATA", w.root / "appdata");
    put_env("HOME", w.root / "home");
    put_env("XDG_DATA_HOME", w.root / "xdg-data");
    put_env("XDG_DATA_DIRS", w.root / "xdg-data");
    put_env("XDG_CONFIG_HOME", w.root / "xdg-config");
    put_env("XDG_CONFIG_DIRS", w.root / "xdg-config");
    put_env("GIO_MODULE_DIR", w.root / "gio-modules");
    setenv("GIO_USE_VFS", "local", 1);
    put_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (w.root / "no-bus").string());
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    check(chdir(w.root.c_str()) == 0, "cannot enter the private folder");

    // A small tree to scan, with the seed pictures for the thumbnail job.
    std::FILE* text = std::fopen((w.root / "tree/notes.txt").c_str(), "w");
    if (text) std::fclose(text);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(SHELVORA_FUZZ_PICTURES, ignored))
      fs::copy_file(entry.path(), w.root / "tree/sub" / entry.path().filename(), ignored);

    w.app = AppHandle{std::make_shared<AppState>(), std::make_shared<StatusSink>(), make_headless_desktop()};
    return w;
  }();
  return made;
}

bool could_leave(const std::string& path, const fs::path& root) {
  for (const auto& part : fs::path(path))
    if (part == "..") return true;
  if (path.empty() || path[0] != '/') return false;  // relative to the private folder
  const std::string inside = root.string() + "/";
  return path.compare(0, inside.size(), inside) != 0 && path != root.string();
}

// The scan path, kept inside the private folder.
void confine_scan(Call& call, const World& w) {
  if (call.command != "scan_folder" || !call.args.is_object()) return;
  auto path = call.args.find("path");
  if (path == call.args.end() || !path->is_string()) return;
  std::string text = path->get<std::string>();
  if (could_leave(text, w.root)) {
    for (std::size_t at = text.find(".."); at != std::string::npos; at = text.find("..", at)) text.replace(at, 2, "__");
    text = (w.root / "elsewhere").string() + "/" + text;
  }
  *path = text;
}

void wait_for_jobs(const World& w) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (w.app.sink.use_count() > 1 || w.app.state.use_count() > 1) {
    check(std::chrono::steady_clock::now() < deadline, "a job did not end within 20 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const AppState& state = *w.app.state;
  check(!state.scan_running && !state.reset_running && !state.thumbnail_running, "a job flag left set");
  check(!state.scan_stop_requested && !state.thumbnail_stop_requested, "a stop request left set");
  check(!static_cast<const StatusSink&>(*w.app.sink).any_left_running(), "running: true never followed by false");
}

void run_line(const std::string& line, World& w) {
  Request request = read_request(line);
  if (!request.call) {
    const std::string refusal = answer_text(std::unexpected(request.call.error()), &request.id);
    check(!Json::parse(refusal, nullptr, false).is_discarded(), "a refusal that is not JSON");
    return;
  }
  confine_scan(*request.call, w);
  int replies = 0;
  std::string answer;
  dispatch_guarded(request.call->command, request.call->args, w.app, [&](Result<Json> outcome) {
    ++replies;
    answer = answer_text(outcome, &request.id);
  });
  check(replies == 1, "not answered exactly once before dispatch returned");
  check(!Json::parse(answer, nullptr, false).is_discarded(), "an answer that is not JSON");
  wait_for_jobs(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (int lines = 0; start <= text.size() && lines < 4; ++lines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos) run_line(line, w);
    start = end + 1;
  }
  return 0;
}
