#pragma once
// Runs the page's catalogue commands on a thread of their own, so that a slow
// search, or one waiting for the kept index, never holds up the window. The
// commands that show a window of the system or hand a file to the desktop
// (pick_folder, open_in_explorer, show_in_folder) stay on the window's thread,
// which owns the dialog and its parent. An answer made on the command thread goes
// back to the window's thread (post_to_window) before the page's Reply is called,
// so a Reply is only ever called, copied and dropped there. Used as the command
// queue's runner, which starts a call only once the one before it has answered:
// the answers reach the page in the order of the calls.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/host/page/command_queue.h"

namespace shelvora {

class CommandThread {
 public:
  using Task = std::function<void()>;
  // Any thread: has the task run on the window's thread, tasks in the order posted.
  using PostToWindow = std::function<void(Task)>;

  // run starts one call as the dispatcher does (dispatch_guarded in the hosts).
  CommandThread(CommandQueue::Runner run, PostToWindow post_to_window);
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;
  // Window thread. Lets the call under way end, then stops; answers not yet
  // delivered are dropped.
  ~CommandThread();

  // Window thread: a CommandQueue::Runner.
  void run(const std::string& name, const Json& args, Reply reply);

  // Whether the command must run on the window's thread.
  static bool runs_on_window_thread(std::string_view name);

 private:
  using Replies = std::map<std::uint64_t, Reply>;

  void loop();

  CommandQueue::Runner run_;
  PostToWindow post_to_window_;
  // The replies of the calls on the command thread, by call. Window thread only;
  // shared with the posted answers, which may run after this object is gone.
  std::shared_ptr<Replies> replies_ = std::make_shared<Replies>();
  std::uint64_t next_call_ = 0;  // Window thread only.

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> work_;  // Under mutex_.
  bool stopping_ = false;  // Under mutex_.
  std::thread thread_;     // Last: starts once the rest is made.
};

}  // namespace shelvora
