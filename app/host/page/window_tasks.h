#pragma once
// Work handed to the window's thread from any thread, the same for every host:
// tasks wait in one queue in the order posted, and the window's thread runs them
// in batches. Only the first task after a run asks the host to wake that thread,
// as the events' queue does.

#include <functional>
#include <mutex>
#include <vector>

namespace shelvora {

class WindowTasks {
 public:
  using Task = std::function<void()>;

  // Any thread. True when the caller must wake the window's thread to run_all().
  [[nodiscard]] bool push(Task task);

  // Window thread: runs every task posted so far, in order; those posted by them
  // wait for the next run.
  void run_all();

 private:
  std::mutex mutex_;
  std::vector<Task> tasks_;     // Under mutex_.
  bool run_scheduled_ = false;  // Under mutex_.
};

}  // namespace shelvora
