// A job's status broadcasts and its running flag change together: whatever the
// interleaving of a job's end with the next start (made or refused), the page never
// hears "running: false" while a job runs, nor "running: true" after the last one ended.

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/job_control.h"
#include "tests/support/app_fixture.h"

namespace shelvora {

namespace {

Status ends_at_once(EventSink&, const std::atomic<bool>&) { return {}; }

}  // namespace

TEST(JobStatusOrder, EveryStatusBroadcastAgreesWithTheFlagAsItIsSent) {
  TestApp app;
  const std::atomic<bool>& running = app.handle.state->scan_running;
  std::atomic<int> disagreements{0};
  // Called on the broadcasting thread right after each event is recorded.
  app.sink->on_event([&](const RecordedEvent& event) {
    if (event.name != "scan-status") return;
    const bool said = event.payload.find("true") != std::string::npos;
    if (said != running.load()) ++disagreements;
  });
  for (int round = 0; round < 1000 && disagreements.load() == 0; ++round) {
    // Started twice in a row: the second start is refused while the first job ends,
    // or made just after it ended.
    ASSERT_TRUE(start_job(app.handle, kScanJob, ends_at_once));
    ASSERT_TRUE(start_job(app.handle, kScanJob, ends_at_once));
    while (running.load()) std::this_thread::yield();
  }
  EXPECT_EQ(disagreements.load(), 0);
}

}  // namespace shelvora
