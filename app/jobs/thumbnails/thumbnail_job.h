#pragma once
// The thumbnail worker: makes a 180 x 180 JPEG preview for each catalogued PNG, JPEG
// and WebP picture that has none. Decoders on every core read, scale and encode the
// pictures; the calling thread records them in list order, alone, so the files,
// rows and texts are those of one thread working through the list.

#include <atomic>
#include <cstddef>

#include "app/core/events.h"
#include "base/error.h"

namespace shelvora {

// Runs on the thumbnail thread. Returns the failure that ended the job, if any.
// Works through up to 5000 pending pictures, newest first, reading stop_requested
// before each one; no picture is begun once a stop is requested. A picture that
// cannot be read, decoded or encoded is marked failed and the job goes on. What is
// no fault of the picture's ends the job at once with the system's text, leaving
// that picture and the rest pending for a later run: a thumbnail that cannot be
// saved (said first in a "Could not save thumbnails in <folder>: <text>" progress
// text) and a catalogue write that fails (a read-only or locked catalogue). A
// thumbnail file is only ever whole; one that could not be recorded is removed.
Status run_thumbnail_job(EventSink& sink, const std::atomic<bool>& stop_requested);

// The same job with a chosen number of decoder threads (0: the calling thread
// prepares every picture itself, one after another). run_thumbnail_job runs one per
// core, up to eight. For tests and benchmarks.
Status run_thumbnail_job_with_decoders(EventSink& sink, const std::atomic<bool>& stop_requested, unsigned decoders);

// Whether "Generated i / n" goes out before entry i (counted from 1) of n: for the
// first, every tenth and the last.
bool reports_thumbnail_progress(std::size_t i, std::size_t n);

}  // namespace shelvora
