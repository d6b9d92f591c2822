/*
 * Sets the calling thread to Windows' idle priority level, ignoring a refusal.
 */
#include <windows.h>

#include "base/background_thread.h"

namespace shelvora {

void lower_this_thread_priority() { (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE); }

}  // namespace shelvora
