// The memory budget the decoders share: a reservation that does not fit waits, in
// turn, for memory to be released; one larger than the budget fails at once with a
// text; a stop request ends a wait. And the pool: its decoders together never hold
// more than the budget, and make the same thumbnails as one thread with memory to spare.

#include "app/jobs/thumbnails/decode_memory.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/thumbnails/decode.h"
#include "app/jobs/thumbnails/decoder_pool.h"
#include "tests/support/sandbox.h"
#include "tests/thumbnails/picture_files.h"

namespace shelvora {

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

void wait_until(const std::function<bool()>& holds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!holds() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(holds());
}

TEST(DecodeMemoryBudget, ReservationsWaitInTurnForMemory) {
  DecodeMemoryBudget budget(100 * kMiB);
  auto first = budget.reserve(60 * kMiB, nullptr);
  ASSERT_TRUE(first);

  // Too large for what is left: waits. A small one behind it would fit at once, but
  // waits its turn, so a large picture is never overtaken for ever.
  std::atomic<bool> large_in{false}, small_in{false};
  std::thread large([&] {
    auto got = budget.reserve(50 * kMiB, nullptr);
    EXPECT_TRUE(got);
    large_in = true;
  });
  wait_until([&] { return budget.waiting() == 1; });
  std::thread small([&] {
    auto got = budget.reserve(10 * kMiB, nullptr);
    EXPECT_TRUE(got);
    small_in = true;
  });
  wait_until([&] { return budget.waiting() == 2; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(large_in);
  EXPECT_FALSE(small_in);

  first->reset();
  large.join();
  small.join();
  EXPECT_TRUE(large_in && small_in);
  EXPECT_EQ(budget.peak(), 60 * kMiB);
  EXPECT_EQ(budget.waiting(), 0u);

  // Everything was released: the whole budget can be had again.
  EXPECT_TRUE(budget.reserve(100 * kMiB, nullptr));
}

TEST(DecodeMemoryBudget, RefusesWhatCouldNeverFitAndStopsWaiting) {
  DecodeMemoryBudget budget(100 * kMiB);
  const auto too_large = budget.reserve(100 * kMiB + 1, nullptr);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().text,
            "picture too large to decode: it needs 101 MiB of memory, more than the 100 MiB all decoders share");

  auto held = budget.reserve(70 * kMiB, nullptr);
  ASSERT_TRUE(held);
  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    const auto got = budget.reserve(40 * kMiB, &stop);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "stopped");
  });
  wait_until([&] { return budget.waiting() == 1; });
  stop = true;
  waiter.join();
  // The stopped reservation left the line: what fits is had at once.
  EXPECT_TRUE(budget.reserve(30 * kMiB, nullptr));
  EXPECT_EQ(budget.peak(), 100 * kMiB);
}

// Interlaced pictures gathered whole before scaling, in a budget that holds one of them
// at a time, on three decoders; one picture needs more than the whole budget.
TEST(DecodeMemoryBudget, ThePoolsDecodersShareIt) {
  Sandbox sandbox;
  const auto folder = sandbox.dir() / "pictures";
  std::vector<PendingThumbnail> list;
  for (int i = 0; i < 6; ++i) {
    const auto path = folder / ("p" + std::to_string(i) + ".png");
    // 1000 x 800 RGB: 2.4 MB decoded whole, a little over 3 MiB with the decoder's
    // own; two do not fit. 2000 x 1500: 9 MB.
    const bool large = i == 3;
    write_png(path, photo_like_picture(large ? 2000 : 1000, large ? 1500 : 800, 40 + i), /*interlaced=*/true);
    list.push_back({i + 1, path.string()});
  }
  DecodeMemoryBudget budget(5 * kMiB);
  std::vector<PreparedThumbnail> pooled;
  {
    const std::atomic<bool> stop{false};
    DecoderPool pool(list, 3, stop, budget);
    for (std::size_t i = 0; i < list.size(); ++i) pooled.push_back(pool.take(i));
  }
  EXPECT_LE(budget.peak(), budget.total());
  EXPECT_GT(budget.peak(), budget.total() / 2);  // each decode held most of it

  DecodeMemoryBudget roomy(kDecodeMemoryLimit);
  const std::atomic<bool> stop{false};
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].path);
    if (i == 3) {
      ASSERT_EQ(pooled[i].kind, PreparedThumbnail::Kind::unreadable);
      ASSERT_FALSE(pooled[i].jpeg);
      // 9 MB of pixels, libpng's rows and the scaler's.
      EXPECT_EQ(pooled[i].jpeg.error().text,
                "picture too large to decode: it needs 10 MiB of memory, more than the 5 MiB all decoders share");
      continue;
    }
    const PreparedThumbnail alone = prepare_thumbnail(list[i], stop, roomy);
    ASSERT_EQ(pooled[i].kind, PreparedThumbnail::Kind::encoded);
    ASSERT_TRUE(pooled[i].jpeg && alone.jpeg);
    EXPECT_EQ(*pooled[i].jpeg, *alone.jpeg);
  }
}

}  // namespace

}  // namespace shelvora
