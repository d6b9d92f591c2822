/*
 * Messages and the flag change together under one lock, so each push either joins a take already
 * scheduled or is told to schedule one; no message waits unannounced.
 */
#include "app/host/page/page_message_queue.h"

#include <utility>

namespace shelvora {

bool PageMessageQueue::push(PageMessage message) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(message));
  if (take_scheduled_) return false;
  take_scheduled_ = true;
  return true;
}

std::vector<PageMessage> PageMessageQueue::take() {
  std::vector<PageMessage> batch;
  std::lock_guard lock(mutex_);
  batch.swap(queue_);
  take_scheduled_ = false;
  return batch;
}

}  // namespace shelvora
