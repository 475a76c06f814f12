// The four back-projection kernels on one 1024 x 1024 slice (start voxel 1, 1)
// from random sinograms of 1024 bins and 720 projections, axis at 512.0, angle
// step pi/720, over the disc from ZEF_CALCULATE_LIMITS. Each reports
// "updates_per_second": projections x voxels inside the limits x slices per
// call, per second. The two-slice kernels also report "vs_1slice", their rate
// divided by the rate of their one-slice twin measured earlier in the same
// run (the goal is at least 1.3); the one-slice benchmarks are registered
// first for that reason.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "io/status.hpp"
#include "recon/backproject.hpp"
#include "recon/passes.hpp"

namespace {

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

// Updates per second of each one-slice kernel, kept for its two-slice twin.
double g_linear_1_rate = 0.0;
double g_nearest_1_rate = 0.0;

enum class Kernel { linear, nearest, linear_1, nearest_1 };

// Runs KERNEL for the benchmark's iterations and returns the measured rate in
// updates per second (wall clock).
double run(benchmark::State& state, Kernel kernel) {
  const Problem& p = problem();
  const int slices = kernel == Kernel::linear || kernel == Kernel::nearest ? 2 : 1;
  std::vector<float> slice_1(static_cast<std::size_t>(side) * side);
  std::vector<float> slice_2(slice_1.size());
  zef::Status status = zef::STATUS_GOOD;
  zef::ST_DEF_SYSTEM(status);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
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
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != zef::STATUS_GOOD) state.SkipWithError("kernel failed");
  const double updates = static_cast<double>(state.iterations()) * projections * static_cast<double>(p.voxels) * slices;
  state.counters["updates_per_second"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  state.SetLabel(zef::zef_backproject_uses_avx2() ? "avx2" : "portable");
  return updates / seconds;
}

void BM_Backproject1Linear(benchmark::State& state) { g_linear_1_rate = run(state, Kernel::linear_1); }

void BM_BackprojectLinear(benchmark::State& state) {
  const double rate = run(state, Kernel::linear);
  if (g_linear_1_rate > 0.0) state.counters["vs_1slice"] = rate / g_linear_1_rate;
}

void BM_Backproject1Nearest(benchmark::State& state) { g_nearest_1_rate = run(state, Kernel::nearest_1); }

void BM_BackprojectNearest(benchmark::State& state) {
  const double rate = run(state, Kernel::nearest);
  if (g_nearest_1_rate > 0.0) state.counters["vs_1slice"] = rate / g_nearest_1_rate;
}

BENCHMARK(BM_Backproject1Linear)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BackprojectLinear)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Backproject1Nearest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BackprojectNearest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
