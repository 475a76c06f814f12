// Each ring removal stage on one sinogram of a 1024-pixel detector over 720
// projections: a disc and a few small features turning about the axis,
// 40 columns of gain errors, a dead and a saturated column, and noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "corrections/rings.hpp"

namespace zef {
namespace {

constexpr std::int32_t BINS = 1024;
constexpr std::int32_t PROJECTIONS = 720;

std::vector<float> sinogram() {
  std::vector<float> values(std::size_t(BINS) * PROJECTIONS);
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  std::vector<float> gain(BINS, 1.0f);
  std::uniform_int_distribution<std::int32_t> column(20, BINS - 21);
  std::uniform_real_distribution<float> error(-0.05f, 0.05f);
  for (int i = 0; i < 40; ++i) gain[std::size_t(column(random))] += error(random);
  for (std::int32_t p = 0; p < PROJECTIONS; ++p) {
    const double angle = std::numbers::pi * p / PROJECTIONS;
    for (std::int32_t b = 0; b < BINS; ++b) {
      const double x = b - 511.5;
      double v = 0.0;
      if (std::abs(x) < 400.0) v += 2.0 * std::sqrt(400.0 * 400.0 - x * x) / 400.0;
      for (int k = 0; k < 3; ++k) {
        const double centre = 150.0 * (k + 1) * std::cos(angle + k);
        if (std::abs(x - centre) < 30.0) v += 0.5 * std::sqrt(900.0 - (x - centre) * (x - centre)) / 30.0;
      }
      values[std::size_t(p) * BINS + std::size_t(b)] = gain[std::size_t(b)] * float(v) + noise(random);
    }
    values[std::size_t(p) * BINS + 300] = 0.0f;   // dead
    values[std::size_t(p) * BINS + 700] = 10.0f;  // saturated
  }
  return values;
}

template <typename Stage>
void run(benchmark::State& state, Stage stage) {
  const std::vector<float> original = sinogram();
  std::vector<float> work;
  for (auto _ : state) {
    work = original;
    stage(std::span<float>(work));
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations());
}

const RingSettings SETTINGS;

void BM_RingsSorting(benchmark::State& state) {
  run(state, [](std::span<float> s) { zef_rings_sorting(s, BINS, PROJECTIONS, SETTINGS.size); });
}
void BM_RingsFiltering(benchmark::State& state) {
  run(state, [](std::span<float> s) { zef_rings_filtering(s, BINS, PROJECTIONS, SETTINGS.sigma, SETTINGS.size); });
}
void BM_RingsLarge(benchmark::State& state) {
  run(state, [](std::span<float> s) { zef_rings_large(s, BINS, PROJECTIONS, SETTINGS.snr, SETTINGS.large_size); });
}
void BM_RingsDead(benchmark::State& state) {
  run(state, [](std::span<float> s) { zef_rings_dead(s, BINS, PROJECTIONS, SETTINGS.snr, SETTINGS.large_size); });
}
void BM_RingsWaveletFft(benchmark::State& state) {
  run(state, [](std::span<float> s) {
    zef_rings_wavelet_fft(s, BINS, PROJECTIONS, SETTINGS.wavelet_levels, SETTINGS.wavelet_sigma);
  });
}
void BM_RingsAll(benchmark::State& state) {
  RingSettings all = SETTINGS;
  all.method = RingMethod::all;
  run(state, [&](std::span<float> s) { zef_remove_rings(all, s, BINS, PROJECTIONS); });
}

BENCHMARK(BM_RingsSorting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingsFiltering)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingsLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingsDead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingsWaveletFft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingsAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zef
