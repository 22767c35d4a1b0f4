// Bands: each runs once, they cover the rows exactly, the extra threads keep the interruption
// signals blocked, and a band out of memory is reported once all have ended.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <new>
#include <vector>

#include "platform/parallel_bands.h"

namespace pelmora {
namespace {

// The cases include zero rows, as many threads as rows, a single thread, and zero threads with
// zero minRows. BandCount must still give at least one band and no more than max(threads, 1).
TEST(ParallelBands, EachBandRunsOnceAndTheBandsCoverTheRows) {
  for (const auto& [rows, threads, minRows] :
       {std::tuple{1000, 3, 64}, std::tuple{100, 8, 64}, std::tuple{0, 4, 8}, std::tuple{17, 17, 1},
        std::tuple{999, 1, 1}, std::tuple{10, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << rows << " rows, " << threads << " threads");
    const int bands = BandCount(rows, threads, minRows);
    ASSERT_GE(bands, 1);
    ASSERT_LE(bands, std::max(threads, 1));
    // The counters are atomic because the bands run on different threads; each row and each band
    // index must be counted exactly once.
    std::vector<std::atomic<int>> covered(static_cast<size_t>(rows));
    std::vector<std::atomic<int>> ran(static_cast<size_t>(bands));
    RunBands(bands, [&](int index) {
      ++ran[static_cast<size_t>(index)];
      const auto [first, end] = BandRows(rows, index, bands);
      // The minimum band height is checked only when there are several bands; a lone band may be
      // shorter.
      if (minRows > 0 && bands > 1) EXPECT_GE(end - first, minRows);
      for (int r = first; r < end; ++r) ++covered[static_cast<size_t>(r)];
    });
    for (const auto& count : ran) EXPECT_EQ(count.load(), 1);
    for (const auto& count : covered) EXPECT_EQ(count.load(), 1);
  }
}

TEST(ParallelBands, ExtraThreadsBlockTheInterruptionSignals) {
  std::vector<int> blocked(4, -1);
  RunBands(4, [&](int index) {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    blocked[static_cast<size_t>(index)] =
        sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM) && sigismember(&mask, SIGHUP);
  });
  // Band 0 is expected to run on the calling thread, whose signals the test never blocked.
  EXPECT_EQ(blocked[0], 0);  // the caller's own mask, unchanged
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(blocked[i], 1) << i;
}

TEST(ParallelBands, ABandOutOfMemoryIsReportedAfterAllEnded) {
  std::atomic<int> ended{0};
  EXPECT_THROW(RunBands(3,
                        [&](int index) {
                          ++ended;
                          if (index == 1) throw std::bad_alloc();
                        }),
               std::bad_alloc);
  // All three bands are counted even though band 1 throws, so the exception must reach the caller
  // only after every band has ended.
  EXPECT_EQ(ended.load(), 3);
}

}  // namespace
}  // namespace pelmora
