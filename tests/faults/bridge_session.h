#pragma once
// Talking to a shelvora-bridge child in whole exchanges, and looking into the
// catalogue file it leaves behind with SQLite directly.

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bridge_process.h"

namespace shelvora {

// What one request brought back: its answer line (null when none came in time) and
// every event line read before it.
struct Exchange {
  nlohmann::json answer;
  std::vector<nlohmann::json> events;
  bool ok() const { return answer.contains("ok"); }
  std::string err() const { return answer.value("err", ""); }
};

Exchange call(BridgeProcess& bridge, int id, const std::string& command,
              nlohmann::json args = nlohmann::json::object());

// Reads lines until the status event of the given kind ("scan", "thumbnail",
// "reset") says running: false; appends what it read to seen. False on time-out.
bool wait_job_end(BridgeProcess& bridge, const std::string& kind, std::vector<nlohmann::json>& seen,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The "scan-progress" texts among the lines.
std::vector<std::string> progress_texts(const std::vector<nlohmann::json>& lines);

// Sets the environment so that a bridge started afterwards finds no application,
// no session bus and no file manager: open and show launch nothing.
void use_empty_desktop(const std::filesystem::path& folder);

// The catalogue file opened read-only with SQLite itself.
class CatalogueProbe {
 public:
  explicit CatalogueProbe(const std::filesystem::path& file);
  ~CatalogueProbe();
  CatalogueProbe(const CatalogueProbe&) = delete;
  CatalogueProbe& operator=(const CatalogueProbe&) = delete;

  std::string integrity();                                 // "ok" for a sound file, else SQLite's findings or its error
  long long count(const std::string& sql);                 // the first column of the first row, -1 on failure
  std::vector<std::string> texts(const std::string& sql);  // the first column of every row

 private:
  sqlite3* db_ = nullptr;
};

// n empty files named f0 .. f<n-1> in folder (created).
void write_empty_files(const std::filesystem::path& folder, int n);

// The whole number in the environment variable, or fallback when it is unset or empty
// (round counts and sizes that a longer run by hand raises).
int env_number(const char* name, int fallback);

}  // namespace shelvora
