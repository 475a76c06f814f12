// Filtering sinogram lines with the ramp through the real FFT, and the
// oversampled back-projection path, on the sizes of a 1024-pixel detector.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "io/status.hpp"
#include "recon/filtering.hpp"
#include "recon/fourier.hpp"
#include "recon/passes.hpp"
#include "recon/threads.hpp"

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

// One padded line: forward transform, ramp, inverse transform (zef_filter_line)
// in the portable build of the transform (the code as it stood before the
// AVX-512 build, kept for this comparison) and in the AVX-512 build; then a
// whole sinogram of 720 lines filtered in place the way the reconstruction
// does it (ZEF_RECON_1SLICE with no kernel: the spectrum kept in bit-reversed
// order, the ramp taken in the same order), on one and on two threads. Each
// reports "lines_per_second" and "vs_portable", its rate over that of the
// portable line measured first in the same run.
double g_portable_lines = 0.0;

double report(benchmark::State& state, double lines, double seconds, bool compare = true) {
  const double rate = lines / seconds;
  state.counters["lines_per_second"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
  if (compare && g_portable_lines > 0.0) state.counters["vs_portable"] = rate / g_portable_lines;
  return rate;
}

void filter_lines(benchmark::State& state, FourierBuild build) {
  const Setup& s = setup();
  if (!zef_fourier_use(build)) {
    state.SkipWithError("the processor cannot run this build");
    return;
  }
  std::vector<float> work(std::size_t(s.length));
  Status status = STATUS_GOOD;
  std::int64_t lines = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto line = std::span(s.sinogram).subspan(std::size_t(lines % PROJECTIONS) * BINS, BINS);
    zef_filter_line(BINS, 2 * s.length, s.twiddles, s.length, s.filter, line, work, status);
    benchmark::DoNotOptimize(work.data());
    ++lines;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  zef_fourier_use(FourierBuild::automatic);
  const double rate = report(state, double(lines), seconds, build != FourierBuild::portable);
  if (build == FourierBuild::portable) g_portable_lines = rate;
}

void filter_sinogram(benchmark::State& state, int threads) {
  const Setup& s = setup();
  std::vector<float> sinogram = s.sinogram;
  std::vector<float> slice(1), work(std::size_t(s.length));
  std::vector<std::int32_t> none(1);
  Status status = STATUS_GOOD;
  zef_set_threads(threads);
  std::int64_t lines = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    state.PauseTiming();
    sinogram = s.sinogram;  // filtered again from the same values (not timed)
    state.ResumeTiming();
    ZEF_RECON_1SLICE(BINS, PROJECTIONS, -1, 1, 1, 1, 1, 1, 0, none, none, 0.0f, 0.0f, AXIS, 2 * s.length, s.twiddles,
                     s.length, s.filter, sinogram, slice, work, status);
    benchmark::DoNotOptimize(sinogram.data());
    lines += PROJECTIONS;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  zef_set_threads(1);
  report(state, double(lines), seconds);
}

void BM_FilterLine_portable(benchmark::State& state) { filter_lines(state, FourierBuild::portable); }
void BM_FilterLine_avx512(benchmark::State& state) { filter_lines(state, FourierBuild::avx512); }
void BM_FilterSinogram(benchmark::State& state) { filter_sinogram(state, int(state.range(0))); }
BENCHMARK(BM_FilterLine_portable)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FilterLine_avx512)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FilterSinogram)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
