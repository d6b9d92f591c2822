#pragma once
// Events on their way from any thread to the page, the same for every host: they
// wait in one queue in the order delivered, and the host's main thread takes
// them in batches. Only the first message after a take asks the host to
// schedule the next take; later ones join that batch, so a busy job costs one
// wake-up of the main thread per batch, not one per event. Nothing is dropped.

#include <mutex>
#include <vector>

#include "app/host/page/page_messages.h"

namespace shelvora {

class PageMessageQueue {
 public:
  // Any thread. True when the caller must schedule a take on the main thread.
  [[nodiscard]] bool push(PageMessage message);

  // Main thread: every message queued so far, in order. The next push asks for
  // the next take.
  std::vector<PageMessage> take();

 private:
  std::mutex mutex_;
  std::vector<PageMessage> queue_;  // Under mutex_.
  bool take_scheduled_ = false;     // Under mutex_.
};

}  // namespace shelvora
