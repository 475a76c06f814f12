/*
 * Tests the thread helpers: zef_parallel_for must give each item exactly one call, numbering its
 * workers from zero with the calling thread as worker zero. zef_set_threads clamps the count that
 * zef_threads then reports, and zef_processor_count follows the process's processor affinity set.
 */
#include "recon/threads.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace zef {
namespace {

TEST(Threads, EveryItemRunsOnceOnAtMostTheThreadsAsked) {
  const struct {
    std::int64_t count;
    int threads;
  } cases[] = {{0, 3}, {1, 3}, {5, 1}, {5, 2}, {7, 3}, {1000, 4}, {3, 8}, {9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, " << c.threads << " threads");
    // Each slot counts the calls made for one item, so a skipped or repeated item shows as a value
    // other than 1.
    const auto hits = std::make_unique<std::atomic<int>[]>(std::size_t(c.count) + 1);
    std::atomic<int> largest_worker{-1};
    zef_parallel_for(c.count, c.threads, [&](std::int64_t item, int worker) {
      hits[std::size_t(item)].fetch_add(1);
      int seen = largest_worker.load();
      // On failure compare_exchange_weak reloads seen, so the loop ends once this worker's number
      // or a larger one has been recorded.
      while (worker > seen && !largest_worker.compare_exchange_weak(seen, worker)) {
      }
    });
    for (std::int64_t item = 0; item < c.count; ++item) EXPECT_EQ(hits[std::size_t(item)].load(), 1) << item;
    // The bound is the smaller of threads and count but at least one: {9, 0} and {0, 3} allow only
    // worker 0, and {3, 8} allows workers 0 to 2.
    EXPECT_LT(largest_worker.load(), std::max<std::int64_t>(1, std::min<std::int64_t>(c.threads, c.count)));
  }
}

TEST(Threads, TheCallingThreadIsWorkerZero) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> wrong{0};
  zef_parallel_for(50, 3, [&](std::int64_t, int worker) {
    // Being worker zero and running on the caller's thread must go together, in both directions.
    if ((worker == 0) != (std::this_thread::get_id() == caller)) wrong.fetch_add(1);
  });
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Threads, CountIsKeptWithinItsLimits) {
  const struct {
    int asked, kept;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {ZEF_MAX_THREADS, ZEF_MAX_THREADS}, {100000, ZEF_MAX_THREADS}};
  for (const auto& c : cases) {
    zef_set_threads(c.asked);
    EXPECT_EQ(zef_threads(), c.kept) << c.asked;
  }
  // Sets the count back to one so the values set here do not carry into later tests.
  zef_set_threads(1);
}

// A batch system hands the process a set of processors: the count is that set,
// not the machine's.
TEST(Threads, ProcessorsAreThoseTheProcessMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(zef_processor_count(), CPU_COUNT(&all));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // Pinned to the first processor it may use, the process must count one; the full set is restored
  // afterwards.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(zef_processor_count(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
}  // namespace zef
