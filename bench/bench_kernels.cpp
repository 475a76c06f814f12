// The four back-projection kernels on one 1024 x 1024 slice (start voxel 1, 1)
// from random sinograms of 1024 bins and 720 projections, axis at 512.0, angle
// step pi/720, over the disc from ZEF_CALCULATE_LIMITS; in every build of the
// voxel loops that the processor runs, on one and on two threads.
//
// Each reports "updates_per_second": projections x voxels inside the limits x
// slices per call, per second of wall-clock time over all calls, and
// "fastest_call", the same for the fastest single call (the one least
// disturbed by other work on a shared machine). Figures measured earlier in
// the same run are compared: "vs_portable" (the same kernel and threads in
// the portable build), "vs_1thread" (the same kernel and build on one thread)
// and, for the two-slice kernels, "vs_1slice" (their one-slice twin, same
// build and threads). The registration order makes every reference come
// first; run the whole set side by side, for example
//   build/release/bench/bench_recon --benchmark_filter=Backproject
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "io/status.hpp"
#include "recon/backproject.hpp"
#include "recon/passes.hpp"
#include "recon/threads.hpp"

namespace {

using zef::BackprojectBuild;

constexpr std::int32_t bins = 1024;
constexpr std::int32_t projections = 720;
constexpr std::int32_t side = 1024;
constexpr float axis = 512.0f;
const float angle_step = static_cast<float>(std::numbers::pi / 720.0);

struct Problem {
  std::vector<float> sinogram_1;
  std::vector<float> sinogram_2;
  std::int32_t y_start = 0;
  std::int32_t y_end = -1;
  std::vector<std::int32_t> x_starts;
  std::vector<std::int32_t> x_ends;
  std::int64_t voxels = 0;  // inside the limits
};

const Problem& problem() {
  static const Problem p = [] {
    Problem q;
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    q.sinogram_1.resize(static_cast<std::size_t>(bins) * projections);
    q.sinogram_2.resize(q.sinogram_1.size());
    for (float& v : q.sinogram_1) v = value(random);
    for (float& v : q.sinogram_2) v = value(random);
    q.x_starts.assign(side, 1);
    q.x_ends.assign(side, 0);
    zef::Status status = zef::STATUS_GOOD;
    zef::ZEF_CALCULATE_LIMITS(bins, 1, 1, side, side, axis, q.y_start, q.y_end, q.x_starts, q.x_ends, status);
    for (std::int32_t y = q.y_start; y <= q.y_end; ++y)
      if (q.x_ends[y - 1] >= q.x_starts[y - 1]) q.voxels += q.x_ends[y - 1] - q.x_starts[y - 1] + 1;
    return q;
  }();
  return p;
}

enum class Kernel { linear_1, linear, nearest_1, nearest };

const char* name_of(Kernel kernel) {
  switch (kernel) {
    case Kernel::linear_1:
      return "1Linear";
    case Kernel::linear:
      return "Linear";
    case Kernel::nearest_1:
      return "1Nearest";
    case Kernel::nearest:
      return "Nearest";
  }
  return "";
}

// Rates measured so far, by kernel, build and threads.
std::map<std::tuple<Kernel, BackprojectBuild, int>, double> g_rates;

void run(benchmark::State& state, Kernel kernel, BackprojectBuild build, int threads) {
  const Problem& p = problem();
  zef::zef_backproject_use(build);
  zef::zef_set_threads(threads);
  const int slices = kernel == Kernel::linear || kernel == Kernel::nearest ? 2 : 1;
  std::vector<float> slice_1(static_cast<std::size_t>(side) * side);
  std::vector<float> slice_2(slice_1.size());
  zef::Status status = zef::STATUS_GOOD;
  zef::ST_DEF_SYSTEM(status);
  const auto start = std::chrono::steady_clock::now();
  double fastest = 0.0;  // seconds of the fastest call
  for (auto _ : state) {
    const auto call = std::chrono::steady_clock::now();
    switch (kernel) {
      case Kernel::linear:
        zef::ZEF_BACKPROJECT_LINEAR(bins, projections, 1, 1, side, side, p.y_start, p.y_end, p.x_starts, p.x_ends, 0.0f,
                                    angle_step, axis, p.sinogram_1, p.sinogram_2, slice_1, slice_2, status);
        break;
      case Kernel::nearest:
        zef::ZEF_BACKPROJECT_NEAREST(bins, projections, 1, 1, side, side, p.y_start, p.y_end, p.x_starts, p.x_ends,
                                     0.0f, angle_step, axis, p.sinogram_1, p.sinogram_2, slice_1, slice_2, status);
        break;
      case Kernel::linear_1:
        zef::ZEF_BACKPROJECT_1LINEAR(bins, projections, 1, 1, side, side, p.y_start, p.y_end, p.x_starts, p.x_ends,
                                     0.0f, angle_step, axis, p.sinogram_1, slice_1, status);
        break;
      case Kernel::nearest_1:
        zef::ZEF_BACKPROJECT_1NEAREST(bins, projections, 1, 1, side, side, p.y_start, p.y_end, p.x_starts, p.x_ends,
                                      0.0f, angle_step, axis, p.sinogram_1, slice_1, status);
        break;
    }
    benchmark::DoNotOptimize(slice_1.data());
    benchmark::DoNotOptimize(slice_2.data());
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - call).count();
    if (fastest == 0.0 || seconds < fastest) fastest = seconds;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  zef::zef_backproject_use(BackprojectBuild::automatic);
  zef::zef_set_threads(1);
  if (status != zef::STATUS_GOOD) state.SkipWithError("kernel failed");
  const double per_call = static_cast<double>(projections) * static_cast<double>(p.voxels) * slices;
  const double updates = static_cast<double>(state.iterations()) * per_call;
  const double rate = updates / seconds;
  state.counters["updates_per_second"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  if (fastest > 0.0) state.counters["fastest_call"] = per_call / fastest;
  const auto compare = [&](const char* name, Kernel k, BackprojectBuild b, int t) {
    const auto found = g_rates.find({k, b, t});
    if (found != g_rates.end() && found->second > 0.0) state.counters[name] = rate / found->second;
  };
  if (build != BackprojectBuild::portable) compare("vs_portable", kernel, BackprojectBuild::portable, threads);
  if (threads > 1) compare("vs_1thread", kernel, build, 1);
  if (kernel == Kernel::linear) compare("vs_1slice", Kernel::linear_1, build, threads);
  if (kernel == Kernel::nearest) compare("vs_1slice", Kernel::nearest_1, build, threads);
  g_rates[{kernel, build, threads}] = rate;
}

// One benchmark per kernel, build the processor runs, and thread count; each
// after the references it is compared with.
const bool registered = [] {
  for (const Kernel kernel : {Kernel::linear_1, Kernel::linear, Kernel::nearest_1, Kernel::nearest}) {
    for (const BackprojectBuild build : {BackprojectBuild::portable, BackprojectBuild::avx2, BackprojectBuild::avx512}) {
      if (!zef::zef_backproject_use(build)) continue;
      for (const int threads : {1, 2}) {
        const std::string name = std::string("BM_Backproject") + name_of(kernel) + "/" +
                                 std::string(zef::zef_backproject_build_name(build)) + "/threads:" +
                                 std::to_string(threads);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { run(state, kernel, build, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
      }
    }
  }
  zef::zef_backproject_use(BackprojectBuild::automatic);
  return true;
}();

}  // namespace
