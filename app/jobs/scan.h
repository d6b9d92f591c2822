#pragma once
// The folder scan: records the folder, walks it, indexes every regular file in one
// transaction, flags catalogued files that are gone, then lists the archives it
// found new, changed or revived (archive_reading.h). Runs on the scan's thread.

#include <atomic>
#include <string>

#include "app/core/events.h"

namespace shelvora {

// The folder is brought to one spelling first (canonical_folder.h); that spelling is
// listed, walked and swept: the sweep judges only the files under it. Returns the
// failure that ended the scan, if any. A stop request is seen before
// each folder of the walk (nothing is indexed) and before each file of the indexing
// pass (what was indexed is committed); either way "Scan stopped" and no sweep. A
// folder that is no longer listed when the walk ends (a reset or a removal took it
// away) stops the scan the same way, before anything is indexed. A stop request
// while archives are read keeps what was listed and ends in "Scan stopped" too.
Status run_scan_job(EventSink& sink, const std::atomic<bool>& stop_requested, const std::string& path);

// Whether the indexing pass reports entry i of n (the first, every 500th, the last).
inline bool reports_indexing_progress(std::size_t i, std::size_t n) { return i == 1 || i % 500 == 0 || i == n; }

}  // namespace shelvora
