#pragma once
// The event sink both windows share: any thread may deliver an event or a
// drag-and-drop notification; both wait in one queue, in the order delivered,
// and the window's main thread hands them to the page in batches. Only the first
// message after a take wakes that thread (wake_main_thread), so a busy job costs
// one wake-up per batch. Nothing is dropped while the page is shown.

#include <string>
#include <vector>

#include "app/core/events.h"
#include "app/host/page/page_message_queue.h"

namespace shelvora {

class PageEventSink : public EventSink {
 public:
  // Any thread.
  Status deliver(std::string name, std::string payload_json) final;
  // Any thread: a drag-and-drop notification of the window, as JSON text; it
  // shares the events' queue and so their order.
  void deliver_drag_drop(std::string notification_json);

 protected:
  // Any thread: asks the window's main thread to take the queue.
  virtual void wake_main_thread() = 0;
  // Main thread: every message delivered so far, in order.
  std::vector<PageMessage> take_batch() { return queue_.take(); }

 private:
  void enqueue(PageMessage message);

  PageMessageQueue queue_;
};

}  // namespace shelvora
