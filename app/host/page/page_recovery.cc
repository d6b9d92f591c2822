/*
 * Limits automatic recoveries by a sliding window of times: on_failure drops the expired ones,
 * then records a new one or gives up and asks. Times passed in must not run backwards, since
 * expired entries are removed from the front alone.
 */
#include "app/host/page/page_recovery.h"

namespace shelvora {

PageRecovery PageRecoveryPolicy::on_failure(PageFailure failure, std::chrono::steady_clock::time_point now) {
  // Returns before the history is touched, so a helper's end uses up no recovery.
  if (failure == PageFailure::kHelperEnded) return PageRecovery::kNothing;
  while (!recoveries_.empty() && now - recoveries_.front() >= kRecoveryWindow) recoveries_.pop_front();
  // After recoveries at 0, 10 and 20 s, a failure at 30 s asks the user; at 60 s the first has
  // expired and two remain, so it is recovered.
  if (recoveries_.size() >= static_cast<std::size_t>(kMaxRecoveries)) {
    recoveries_.clear();
    return PageRecovery::kAskToRestart;
  }
  recoveries_.push_back(now);
  return failure == PageFailure::kEngineEnded ? PageRecovery::kRecreate : PageRecovery::kReload;
}

std::string page_failure_text(PageFailure failure) {
  switch (failure) {
    case PageFailure::kPageEnded: return "the page's process ended";
    case PageFailure::kPageUnresponsive: return "the page stopped responding";
    case PageFailure::kEngineEnded: return "the web view's browser process ended";
    case PageFailure::kHelperEnded: return "a helper process of the web view ended";
  }
  return "the web view failed";
}

std::string restart_offer_text(PageFailure failure) {
  return "Shelvora's page keeps failing: " + page_failure_text(failure) +
         ".\n\nScans and thumbnail jobs go on, and the catalogue is kept. Restart the page, or close Shelvora?";
}

}  // namespace shelvora
