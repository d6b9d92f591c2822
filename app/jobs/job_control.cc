#include "app/jobs/job_control.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "base/os_error.h"
#include "database/connection.h"

namespace shelvora {

const JobKind kScanJob{&AppState::scan_running, &AppState::scan_stop_requested, emit_scan_status,
                       "Scan already running", "Scan failed: "};
const JobKind kThumbnailJob{&AppState::thumbnail_running, &AppState::thumbnail_stop_requested, emit_thumbnail_status,
                            "Thumbnail generation already running", "Thumbnail generation failed: "};

namespace {

// The end of every scan or thumbnail job: report a failure once, clear the stop flag
// before the running flag, and both before the final status, so that a page seeing
// running=false may start the same job again at once.
void finish_job(const AppHandle& app, const JobKind& kind, const Status& outcome) {
  if (!outcome) (void)emit_progress(*app.sink, kind.failed_prefix + outcome.error().text);
  const std::lock_guard status(app.state->status_change);
  ((*app.state).*kind.stop_requested).store(false);
  ((*app.state).*kind.running).store(false);
  (void)kind.emit_status(*app.sink, false);
}

}  // namespace

Status start_detached(const AppHandle& app, std::function<void(const AppHandle&)> body) {
  try {
    std::thread([app, body = std::move(body)] { body(app); }).detach();
  } catch (const std::system_error& error) {
    return fail(os_error_text(error.code()));
  }
  return {};
}

Status start_job(const AppHandle& app, const JobKind& kind, JobWork work) {
  AppState& state = *app.state;
  std::atomic<bool>& running = state.*kind.running;
  {
    const std::lock_guard status(state.status_change);
    if (!claim(running)) {
      if (auto sent = kind.emit_status(*app.sink, true); !sent) return sent;
      return emit_progress(*app.sink, kind.already_running_text);
    }
    (state.*kind.stop_requested).store(false);
    if (auto sent = kind.emit_status(*app.sink, true); !sent) {
      running.store(false);
      return sent;
    }
  }
  auto started = start_detached(app, [&kind, work = std::move(work)](const AppHandle& job) {
    finish_job(job, kind, work(*job.sink, (*job.state).*kind.stop_requested));
  });
  if (!started) {
    // No thread will end this job: end it here so the page is not left waiting.
    const std::lock_guard status(state.status_change);
    running.store(false);
    (void)kind.emit_status(*app.sink, false);
  }
  return started;
}

}  // namespace shelvora
