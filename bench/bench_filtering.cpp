// Filtering sinogram lines with the ramp through the real FFT, and the
// oversampled back-projection path, on the sizes of a 1024-pixel detector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "io/status.hpp"
#include "recon/filtering.hpp"
#include "recon/fourier.hpp"
#include "recon/passes.hpp"

namespace zef {
namespace {

constexpr std::int32_t BINS = 1024;
constexpr std::int32_t PROJECTIONS = 720;
constexpr std::int32_t SLICE = 1024;
constexpr float AXIS = 512.0f;

struct Setup {
  std::int32_t length = zef_fft_length(BINS);
  std::vector<float> twiddles, filter, sinogram, sinogram_2;
  std::vector<std::int32_t> starts, ends;
  std::int32_t y_start = 0, y_end = 0;
  std::int64_t voxels = 0;  // inside the limits

  Setup()
      : twiddles(2 * std::size_t(length)), filter(std::size_t(length)),
        sinogram(std::size_t(BINS) * PROJECTIONS), sinogram_2(sinogram.size()), starts(SLICE), ends(SLICE) {
    Status status = STATUS_GOOD;
    ZEF_EXPNT(2 * length, 2 * length, 8, twiddles, status);
    zef_design_ramp(length, filter);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (float& v : sinogram) v = value(random);
    for (float& v : sinogram_2) v = value(random);
    ZEF_CALCULATE_LIMITS(BINS, 1, 1, SLICE, SLICE, AXIS, y_start, y_end, starts, ends, status);
    for (std::int32_t y = y_start; y <= y_end; ++y)
      voxels += std::max(0, ends[std::size_t(y - 1)] - starts[std::size_t(y - 1)] + 1);
  }
};

const Setup& setup() {
  static const Setup instance;
  return instance;
}

// One padded line: forward transform, ramp, inverse transform.
void BM_FilterLine(benchmark::State& state) {
  const Setup& s = setup();
  std::vector<float> work(std::size_t(s.length));
  Status status = STATUS_GOOD;
  std::int64_t lines = 0;
  for (auto _ : state) {
    const auto line = std::span(s.sinogram).subspan(std::size_t(lines % PROJECTIONS) * BINS, BINS);
    zef_filter_line(BINS, 2 * s.length, s.twiddles, s.length, s.filter, line, work, status);
    benchmark::DoNotOptimize(work.data());
    ++lines;
  }
  state.counters["lines_per_second"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterLine)->Unit(benchmark::kMicrosecond);

// The oversampled path (factor 4), one and two slices: filtering included.
void BM_Oversampled(benchmark::State& state) {
  const Setup& s = setup();
  const bool two = state.range(0) == 2;
  constexpr std::int32_t factor = 4;
  std::vector<float> slice(std::size_t(SLICE) * SLICE), slice_2(slice.size());
  std::vector<float> fine(std::size_t(BINS) * factor), fine_2(fine.size());
  std::vector<float> work(std::size_t(s.length)), work_2(work.size());
  Status status = STATUS_GOOD;
  const float step = float(std::numbers::pi / PROJECTIONS);
  for (auto _ : state) {
    if (two)
      ZEF_RECON_OVER(BINS, PROJECTIONS, factor, 1, 1, SLICE, SLICE, s.y_start, s.y_end, s.starts, s.ends, 0.0f, step,
                     AXIS, 2 * s.length, s.twiddles, s.length, s.filter, s.sinogram, s.sinogram_2, slice, slice_2,
                     fine, fine_2, work, work_2, status);
    else
      ZEF_RECON_1OVER(BINS, PROJECTIONS, factor, 1, 1, SLICE, SLICE, s.y_start, s.y_end, s.starts, s.ends, 0.0f,
                      step, AXIS, 2 * s.length, s.twiddles, s.length, s.filter, s.sinogram, slice, fine, work,
                      status);
    benchmark::DoNotOptimize(slice.data());
  }
  const double updates = double(s.voxels) * PROJECTIONS * (two ? 2 : 1);
  state.counters["updates_per_second"] =
      benchmark::Counter(updates * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Oversampled)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zef
