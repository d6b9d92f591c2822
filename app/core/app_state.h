#pragma once
// The five process-wide job flags. Any thread may read or write them; no lock guards
// them. Running flags are claimed only by compare-and-exchange (claim()); every other
// access is a plain atomic load or store.

#include <atomic>
#include <mutex>

namespace shelvora {

struct AppState {
  std::atomic<bool> scan_running{false};
  std::atomic<bool> scan_stop_requested{false};
  std::atomic<bool> reset_running{false};
  std::atomic<bool> thumbnail_running{false};
  std::atomic<bool> thumbnail_stop_requested{false};
  // Held while a running flag changes together with the status broadcast that reports
  // it, so that the broadcasts of a job's end and of the next start (made or refused)
  // reach the page in the order the flag changed.
  std::mutex status_change;
};

// Changes flag from false to true; true only for the one caller that changed it,
// which alone may start the job.
inline bool claim(std::atomic<bool>& flag) {
  bool expected = false;
  return flag.compare_exchange_strong(expected, true);
}

}  // namespace shelvora
