#include "app/jobs/reset.h"

#include <mutex>

#include "app/jobs/job_control.h"
#include "database/catalogue_reset.h"
#include "database/connection.h"

namespace shelvora {

namespace {

Status clear_everything() {
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  return clear_catalogue(*db);
}

// The reset's thread. Broadcast failures here are ignored.
void run_reset(const AppHandle& app) {
  const Status outcome = clear_everything();
  (void)emit_progress(
      *app.sink, outcome ? std::string("Database reset complete") : "Database reset failed: " + outcome.error().text);
  AppState& state = *app.state;
  const std::lock_guard status(state.status_change);
  state.reset_running.store(false);
  state.scan_stop_requested.store(false);
  state.thumbnail_stop_requested.store(false);
  (void)emit_reset_status(*app.sink, false);
  // A job still running (it had not reached a point where it looks at the stop
  // request) ends later with its own last text and status: announcing its end
  // here would tell the page it stopped while it still works.
  if (!state.scan_running.load()) (void)emit_scan_status(*app.sink, false);
  if (!state.thumbnail_running.load()) (void)emit_thumbnail_status(*app.sink, false);
}

}  // namespace

Status start_reset(const AppHandle& app) {
  AppState& state = *app.state;
  {
    const std::lock_guard status(state.status_change);
    if (!claim(state.reset_running)) {
      if (auto sent = emit_reset_status(*app.sink, true); !sent) return sent;
      return emit_progress(*app.sink, "Database reset already running");
    }
    state.scan_stop_requested.store(true);
    state.thumbnail_stop_requested.store(true);
    Status announced = emit_reset_status(*app.sink, true);
    if (announced) announced = emit_progress(*app.sink, "Resetting database...");
    if (!announced) {
      state.reset_running.store(false);
      return announced;
    }
  }
  auto started = start_detached(app, run_reset);
  if (!started) {
    const std::lock_guard status(state.status_change);
    state.reset_running.store(false);
    (void)emit_reset_status(*app.sink, false);
  }
  return started;
}

}  // namespace shelvora
