/*
 * Runs request and answer exchanges with a child bridge over lines of JSON, and queries the SQLite
 * catalogue that the bridge writes. A caller starts a job with call(), hands the events it
 * collected to wait_job_end(), and then reads the texts out with progress_texts(). The desktop
 * environment must be set before a bridge starts, since a child inherits it at that moment.
 */
#include "tests/faults/bridge_session.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

namespace shelvora {

using nlohmann::json;

Exchange call(BridgeProcess& bridge, int id, const std::string& command, json args) {
  bridge.send_line(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}}.dump());
  Exchange exchange;
  // The 60 seconds apply to each line, not to the whole exchange.
  while (auto line = bridge.next(std::chrono::seconds(60))) {
    if (line->contains("id") && (*line)["id"] == id) {
      exchange.answer = *line;
      return exchange;
    }
    exchange.events.push_back(*line);
  }
  return exchange;
}

bool wait_job_end(BridgeProcess& bridge, const std::string& kind, std::vector<json>& seen,
                  std::chrono::milliseconds timeout) {
  const json ended{{"event", kind + "-status"}, {"payload", {{"running", false}}}};
  // The end event can arrive before the command's answer, in which case call() has already put it
  // among the events. An end left in seen by an earlier job of the same kind would also match, so
  // pass a list that belongs to this job.
  for (const json& line : seen)
    if (line == ended) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line =
        bridge.next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (!line) return false;
    seen.push_back(*line);
    if (*line == ended) return true;
  }
  return false;
}

std::vector<std::string> progress_texts(const std::vector<json>& lines) {
  std::vector<std::string> texts;
  for (const json& line : lines)
    if (line.value("event", "") == "scan-progress") texts.push_back(line["payload"].get<std::string>());
  return texts;
}

void use_empty_desktop(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "GIO_MODULE_DIR"})
    setenv(name, folder.c_str(), 1);
  setenv("GIO_USE_VFS", "local", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

CatalogueProbe::CatalogueProbe(const std::filesystem::path& file) {
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty catalogue. Write access
  // lets SQLite roll back a journal left by a killed bridge.
  sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  if (db_) sqlite3_busy_timeout(db_, 5000);
}

CatalogueProbe::~CatalogueProbe() { sqlite3_close_v2(db_); }

std::vector<std::string> CatalogueProbe::texts(const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* statement = nullptr;
  // The error text becomes the only element, so integrity() reports it instead of "ok".
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return {sqlite3_errmsg(db_)};
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(statement);
  return out;
}

std::string CatalogueProbe::integrity() {
  const std::vector<std::string> findings = texts("PRAGMA integrity_check");
  std::string joined;
  for (const std::string& finding : findings) joined += (joined.empty() ? "" : "; ") + finding;
  return joined;
}

long long CatalogueProbe::count(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return -1;
  const long long value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  return value;
}

void write_empty_files(const std::filesystem::path& folder, int n) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < n; ++i) std::ofstream(folder / ("f" + std::to_string(i)));
}

int env_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

}  // namespace shelvora
