#pragma once
// Work that may wait for idle cores: a thread that lowers its own priority runs only
// on what the program's other threads and other programs leave free.

namespace shelvora {

// Lowers the calling thread's scheduling priority to the lowest the system gives
// without privileges. Best effort: a refusal leaves it as it was.
void lower_this_thread_priority();

}  // namespace shelvora
