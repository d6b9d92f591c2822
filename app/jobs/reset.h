#pragma once
// The catalogue reset: empties every table on a thread of its own. It cannot be
// stopped; starting it asks the scan and the thumbnail job to stop.

#include "app/core/app_handle.h"

namespace shelvora {

// Main thread. Claims reset_running and starts the worker, or reports that a reset
// runs. Fails only with the text of a failed broadcast (or of a thread that could
// not be made), after giving the flag back.
Status start_reset(const AppHandle& app);

}  // namespace shelvora
