// What the window does when a process behind its web view fails.

#include "app/host/page/page_recovery.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace shelvora {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One scripted failure and the answer it must get. `at` is an offset from the start of its case,
// not a gap from the failure before it.
struct Failure {
  Clock::duration at;
  PageFailure failure;
  PageRecovery expected;
};

}  // namespace

// Each case plays a timeline into the policy by passing made-up time points, so a span of minutes
// runs without waiting.
TEST(PageRecovery, RecoversOnItsOwnAndAsksOnceThePageKeepsFailing) {
  using enum PageFailure;
  using enum PageRecovery;
  // In the third case the failures at 0, 10 and 20 s are handled without asking and the one at 30
  // s is the fourth, so it asks. The reload at 31 s shows that asking clears the count.
  const std::vector<std::pair<std::string, std::vector<Failure>>> cases = {
      {"each kind once", {{0s, kPageEnded, kReload}, {1s, kHelperEnded, kNothing}, {2s, kEngineEnded, kRecreate}}},
      {"unresponsive", {{0s, kPageUnresponsive, kReload}}},
      {"a fourth within a minute asks, then the count starts again",
       {{0s, kPageEnded, kReload},
        {10s, kPageUnresponsive, kReload},
        {20s, kEngineEnded, kRecreate},
        {30s, kPageEnded, kAskToRestart},
        {31s, kPageEnded, kReload}}},
      {"helpers never count",
       {{0s, kHelperEnded, kNothing},
        {1s, kHelperEnded, kNothing},
        {2s, kHelperEnded, kNothing},
        {3s, kHelperEnded, kNothing},
        {4s, kPageEnded, kReload}}},
      {"failures a minute apart never ask",
       {{0s, kPageEnded, kReload},
        {60s, kPageEnded, kReload},
        {120s, kPageEnded, kReload},
        {180s, kPageEnded, kReload},
        {240s, kEngineEnded, kRecreate}}},
  };
  const Clock::time_point start = Clock::now();
  for (const auto& [name, failures] : cases) {
    // A new policy for each case, since the policy remembers earlier failures and would carry them
    // into the next case.
    PageRecoveryPolicy policy;
    for (std::size_t i = 0; i < failures.size(); ++i) {
      EXPECT_EQ(policy.on_failure(failures[i].failure, start + failures[i].at), failures[i].expected)
          << name << ", failure " << i;
    }
  }
}

// Two fragments are checked instead of the whole text, so the wording around them can change.
TEST(PageRecovery, TheOfferSaysWhatFailedAndThatTheCatalogueIsKept) {
  const std::string offer = restart_offer_text(PageFailure::kPageUnresponsive);
  EXPECT_NE(offer.find("the page stopped responding"), std::string::npos) << offer;
  EXPECT_NE(offer.find("catalogue is kept"), std::string::npos) << offer;
}

}  // namespace shelvora
