/*
 * Records delivered events under a mutex and wakes waiting tests on each arrival. The waits test
 * the whole record, so an event that came before the wait began still counts. Gate works in both
 * directions: a thread in wait() announces that it has arrived, then blocks until open().
 */
#include "tests/support/recording_sink.h"

#include <nlohmann/json.hpp>

namespace shelvora {

Status RecordingSink::deliver(std::string name, std::string payload_json) {
  RecordedEvent event{std::move(name), std::move(payload_json)};
  {
    std::lock_guard lock(mutex_);
    // A set failure leaves the event unrecorded, wakes nobody and skips the hook.
    if (!failure_.empty()) return fail(failure_);
    events_.push_back(event);
    arrived_.notify_all();
  }
  // Called with the mutex released, so a hook may call events() or block in a Gate while other
  // threads still use the sink.
  if (hook_) hook_(event);
  return {};
}

void RecordingSink::on_event(std::function<void(const RecordedEvent&)> hook) { hook_ = std::move(hook); }

void Gate::wait() {
  std::unique_lock lock(mutex_);
  reached_ = true;
  changed_.notify_all();
  // Nothing sets open_ back to false, so a wait() after open() returns at once.
  changed_.wait(lock, [&] { return open_; });
}

void Gate::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

bool Gate::wait_until_reached(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return reached_; });
}

std::vector<RecordedEvent> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingSink::progress_texts() const {
  std::vector<std::string> texts;
  for (const auto& e : events()) {
    if (e.name == "scan-progress") texts.push_back(nlohmann::json::parse(e.payload).get<std::string>());
  }
  return texts;
}

bool RecordingSink::wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // pred runs with the mutex held and must not call the sink's own locking methods.
  return arrived_.wait_for(lock, timeout, [&] { return pred(events_); });
}

bool RecordingSink::wait_for_status(const std::string& name, bool running, std::size_t from,
                                    std::chrono::milliseconds timeout) const {
  // Compared as exact text, so a payload with spaces or another field does not match.
  const std::string payload = running ? R"({"running":true})" : R"({"running":false})";
  return wait_for(
      [&](const std::vector<RecordedEvent>& events) {
        for (std::size_t i = from; i < events.size(); ++i) {
          if (events[i].name == name && events[i].payload == payload) return true;
        }
        return false;
      },
      timeout);
}

void RecordingSink::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

void RecordingSink::fail_with(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

}  // namespace shelvora
