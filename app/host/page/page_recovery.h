#pragma once
// What the window does when a process behind its web view fails, the same for
// every host. A page whose process ended or stopped answering is loaded again; a
// web engine that ended is made anew. Helper processes (drawing, utilities) are
// restarted by the engine itself and need nothing. Should the page fail again and
// again (kMaxRecoveries within kRecoveryWindow), the window stops trying on its
// own and asks the user, with the reason, whether to restart the page or close.

#include <chrono>
#include <deque>
#include <string>

namespace shelvora {

enum class PageFailure {
  kPageEnded,         // the page's renderer ended
  kPageUnresponsive,  // the page's renderer stopped answering
  kEngineEnded,       // the web engine's main process ended: the view is gone
  kHelperEnded,       // a helper process ended; the engine restarts it
};

enum class PageRecovery {
  kNothing,       // the engine recovers by itself
  kReload,        // load the page again in the same view
  kRecreate,      // make the web view anew
  kAskToRestart,  // say what happened and offer to make the view anew or close
};

class PageRecoveryPolicy {
 public:
  static constexpr int kMaxRecoveries = 3;
  static constexpr std::chrono::seconds kRecoveryWindow{60};

  // What to do about a failure seen at now. After kAskToRestart the count starts
  // again: a restart the user chose has its own kMaxRecoveries.
  PageRecovery on_failure(PageFailure failure, std::chrono::steady_clock::time_point now);

 private:
  std::deque<std::chrono::steady_clock::time_point> recoveries_;  // within the window, oldest first
};

// The reason, for the user: "the page stopped responding" and the like.
std::string page_failure_text(PageFailure failure);

// The text of the offer to restart.
std::string restart_offer_text(PageFailure failure);

}  // namespace shelvora
