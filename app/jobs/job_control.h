#pragma once
// Starting a job on a detached worker thread of its own, refusing a second copy,
// and the common end of every job. Called on the main thread (the start) and on the
// job's thread (the end).

#include <atomic>
#include <functional>
#include <string>

#include "app/core/app_handle.h"

namespace shelvora {

// What distinguishes the scan from the thumbnail job.
struct JobKind {
  std::atomic<bool> AppState::*running;
  std::atomic<bool> AppState::*stop_requested;
  Status (*emit_status)(EventSink&, bool);
  const char* already_running_text;  // sent when a second copy is refused
  const char* failed_prefix;         // put before the text of a failure that ends the job
};

extern const JobKind kScanJob;
extern const JobKind kThumbnailJob;

// The job's work; runs on its thread and reads the stop flag at its checkpoints.
using JobWork = std::function<Status(EventSink& sink, const std::atomic<bool>& stop_requested)>;

// Claims the running flag and starts work on a detached thread, or reports that a
// job of this kind runs. Fails only when a broadcast fails or no thread can be made;
// then the claimed flag is given back.
Status start_job(const AppHandle& app, const JobKind& kind, JobWork work);

// Starts body on a detached thread that keeps its own copy of the handle. On failure
// to create the thread, returns the system's text.
Status start_detached(const AppHandle& app, std::function<void(const AppHandle&)> body);

}  // namespace shelvora
