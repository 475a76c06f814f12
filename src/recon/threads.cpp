#include "recon/threads.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace zef {
namespace {

std::atomic<int> g_threads{1};

}  // namespace

int zef_threads() { return g_threads.load(std::memory_order_relaxed); }

void zef_set_threads(int count) { g_threads.store(std::clamp(count, 1, ZEF_MAX_THREADS), std::memory_order_relaxed); }

int zef_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

void zef_parallel_for(std::int64_t count, int threads,
                      const std::function<void(std::int64_t item, int worker)>& body) {
  const auto team = static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(threads, count), 1, ZEF_MAX_THREADS));
  if (team <= 1) {
    for (std::int64_t item = 0; item < count; ++item) body(item, 0);
    return;
  }
  std::atomic<std::int64_t> next{0};
  const auto work = [&](int worker) {
    for (std::int64_t item = next.fetch_add(1); item < count; item = next.fetch_add(1)) body(item, worker);
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(static_cast<std::size_t>(team - 1));
  for (int worker = 1; worker < team; ++worker) {
    try {
      helpers.emplace_back(work, worker);
    } catch (const std::system_error&) {
      break;  // fewer threads: the same result, later
    }
  }
  work(0);
}

}  // namespace zef
