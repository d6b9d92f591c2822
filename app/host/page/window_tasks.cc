/*
 * Tasks are swapped out under the lock and run after its release, so a task may push another
 * without deadlock; the flag is already cleared, and that push asks for a new wake-up.
 */
#include "app/host/page/window_tasks.h"

#include <utility>

namespace shelvora {

bool WindowTasks::push(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (run_scheduled_) return false;
  run_scheduled_ = true;
  return true;
}

void WindowTasks::run_all() {
  std::vector<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    run_scheduled_ = false;
  }
  for (Task& task : batch) task();
}

}  // namespace shelvora
