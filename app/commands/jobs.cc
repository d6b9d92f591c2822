// The commands that start and stop the long jobs. They only flip flags, broadcast
// and start threads; the work runs on the job's thread.

#include "app/commands/args.h"
#include "app/commands/handlers.h"
#include "app/jobs/job_control.h"
#include "app/jobs/reset.h"
#include "app/jobs/scan.h"
#include "app/jobs/thumbnails/thumbnail_job.h"

namespace shelvora {

void scan_folder_command(const Json& args, const AppHandle& app, const Reply& reply) {
  auto path = require_string(args, "scan_folder", "path");
  if (!path) return reply(std::unexpected(path.error()));
  // A path with a NUL names no folder, and the system would read it cut short at
  // the NUL: refused before any scan starts, in the words show_in_folder uses.
  if (path->find('\0') != std::string::npos) {
    return reply(fail("invalid path: it contains a NUL character"));
  }
  reply(null_or_error(start_job(app, kScanJob, [path = *path](EventSink& sink, const std::atomic<bool>& stop) {
    return run_scan_job(sink, stop, path);
  })));
}

void stop_scan_command(const Json&, const AppHandle& app, const Reply& reply) {
  AppState& state = *app.state;
  if (state.scan_running.load()) {
    state.scan_stop_requested.store(true);
    return reply(null_or_error(emit_progress(*app.sink, "Stopping scan...")));
  }
  state.scan_stop_requested.store(false);
  if (auto sent = emit_scan_status(*app.sink, false); !sent) return reply(std::unexpected(sent.error()));
  reply(null_or_error(emit_progress(*app.sink, "Scan is not running")));
}

void generate_image_thumbnails_command(const Json&, const AppHandle& app, const Reply& reply) {
  reply(null_or_error(start_job(app, kThumbnailJob, run_thumbnail_job)));
}

void stop_thumbnail_generation_command(const Json&, const AppHandle& app, const Reply& reply) {
  AppState& state = *app.state;
  state.thumbnail_stop_requested.store(true);
  if (state.thumbnail_running.load()) {
    return reply(null_or_error(emit_progress(*app.sink, "Stopping thumbnail generation...")));
  }
  state.thumbnail_stop_requested.store(false);
  if (auto sent = emit_thumbnail_status(*app.sink, false); !sent) return reply(std::unexpected(sent.error()));
  reply(null_or_error(emit_progress(*app.sink, "Thumbnail generation is not running")));
}

void reset_database_command(const Json&, const AppHandle& app, const Reply& reply) {
  reply(null_or_error(start_reset(app)));
}

}  // namespace shelvora
