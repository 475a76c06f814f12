#include "corrections/columns.hpp"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <vector>

namespace zef::detail {
namespace {

// Columns filtered together: one block of them, side by side, is what each
// transform of the plan works on.
constexpr std::size_t BLOCK = 16;

// The FFTW planner is not thread-safe.
std::mutex& planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct FftwFree {
  void operator()(double* p) const { fftw_free(p); }
};

// The two transforms of a column length, made once per length and process
// (with FFTW_ESTIMATE: no timing-dependent choice) and kept for the run;
// every call executes them on its own block, which fftw_alloc_real aligns as
// the one they were made on.
struct Plans {
  fftw_plan forward, inverse;
};

// Destroys the plans at the end of the process.
struct PlanCache : std::map<int, Plans> {
  PlanCache() = default;
  PlanCache(const PlanCache&) = delete;
  PlanCache& operator=(const PlanCache&) = delete;
  ~PlanCache() {
    for (auto& [length, plans] : *this) {
      fftw_destroy_plan(plans.forward);
      fftw_destroy_plan(plans.inverse);
    }
  }
};

const Plans& plans_for(int length) {
  static PlanCache made;
  const std::lock_guard lock(planner_mutex());
  if (const auto found = made.find(length); found != made.end()) return found->second;
  const std::unique_ptr<double[], FftwFree> block(fftw_alloc_real(std::size_t(length) * BLOCK));
  if (!block) throw std::bad_alloc();
  const fftw_r2r_kind dct2 = FFTW_REDFT10, dct3 = FFTW_REDFT01;
  Plans plans{};
  plans.forward = fftw_plan_many_r2r(1, &length, int(BLOCK), block.get(), nullptr, int(BLOCK), 1, block.get(),
                                     nullptr, int(BLOCK), 1, &dct2, FFTW_ESTIMATE);
  plans.inverse = fftw_plan_many_r2r(1, &length, int(BLOCK), block.get(), nullptr, int(BLOCK), 1, block.get(),
                                     nullptr, int(BLOCK), 1, &dct3, FFTW_ESTIMATE);
  if (plans.forward == nullptr || plans.inverse == nullptr) {
    if (plans.forward != nullptr) fftw_destroy_plan(plans.forward);
    if (plans.inverse != nullptr) fftw_destroy_plan(plans.inverse);
    throw std::bad_alloc();
  }
  return made.emplace(length, plans).first->second;
}

// The scaling filter of the wavelet; the wavelet filter is g(k) = (-1)^k h(3-k).
const std::array<double, 4> H = [] {
  const double s3 = std::sqrt(3.0);
  const double d = 4.0 * std::numbers::sqrt2;
  return std::array<double, 4>{(1.0 + s3) / d, (3.0 + s3) / d, (3.0 - s3) / d, (1.0 - s3) / d};
}();
double g(std::size_t k) { return (k % 2 == 0 ? 1.0 : -1.0) * H[3 - k]; }

// One level along a line of N (even) values read and written with STEP.
void forward_line(double* x, std::size_t n, std::size_t step, std::vector<double>& work) {
  work.assign(n, 0.0);
  for (std::size_t i = 0; i < n / 2; ++i) {
    double a = 0.0, d = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
      const double v = x[((2 * i + k) % n) * step];
      a += H[k] * v;
      d += g(k) * v;
    }
    work[i] = a;
    work[n / 2 + i] = d;
  }
  for (std::size_t i = 0; i < n; ++i) x[i * step] = work[i];
}

void inverse_line(double* x, std::size_t n, std::size_t step, std::vector<double>& work) {
  work.assign(n, 0.0);
  for (std::size_t i = 0; i < n / 2; ++i) {
    const double a = x[i * step];
    const double d = x[(n / 2 + i) * step];
    for (std::size_t k = 0; k < 4; ++k) work[(2 * i + k) % n] += H[k] * a + g(k) * d;
  }
  for (std::size_t i = 0; i < n; ++i) x[i * step] = work[i];
}

}  // namespace

void zef_filter_columns(std::span<float> data, std::int32_t rows, std::int32_t cols,
                        const std::function<double(double)>& response) {
  if (rows < 1 || cols < 1) return;
  const auto n = std::size_t(rows);
  const auto width = std::size_t(cols);
  // Element r of lane j of the block at r * BLOCK + j; lanes past the last
  // column hold zeros, so every column goes through the same plan.
  const std::unique_ptr<double[], FftwFree> block(fftw_alloc_real(n * BLOCK));
  if (!block) throw std::bad_alloc();
  const Plans& plans = plans_for(rows);
  // Coefficient k is frequency k of the extension of period 2 ROWS: k / 2
  // cycles per column length. The pair of transforms scales by 2 ROWS.
  std::vector<double> factor(n);
  for (std::size_t k = 0; k < n; ++k) factor[k] = response(0.5 * double(k)) / (2.0 * double(n));
  for (std::size_t c = 0; c < width; c += BLOCK) {
    const std::size_t count = std::min(BLOCK, width - c);
    double* b = block.get();
    for (std::size_t r = 0; r < n; ++r) {
      const float* row = data.data() + r * width + c;
      for (std::size_t j = 0; j < count; ++j) b[r * BLOCK + j] = row[j];
      for (std::size_t j = count; j < BLOCK; ++j) b[r * BLOCK + j] = 0.0;
    }
    fftw_execute_r2r(plans.forward, b, b);
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t j = 0; j < BLOCK; ++j) b[k * BLOCK + j] *= factor[k];
    fftw_execute_r2r(plans.inverse, b, b);
    for (std::size_t r = 0; r < n; ++r) {
      float* row = data.data() + r * width + c;
      for (std::size_t j = 0; j < count; ++j) row[j] = static_cast<float>(b[r * BLOCK + j]);
    }
  }
}

void zef_wavelet_forward(std::span<double> data, std::size_t stride, std::size_t rows, std::size_t cols) {
  std::vector<double> work;
  for (std::size_t r = 0; r < rows; ++r) forward_line(data.data() + r * stride, cols, 1, work);
  for (std::size_t c = 0; c < cols; ++c) forward_line(data.data() + c, rows, stride, work);
}

void zef_wavelet_inverse(std::span<double> data, std::size_t stride, std::size_t rows, std::size_t cols) {
  std::vector<double> work;
  for (std::size_t c = 0; c < cols; ++c) inverse_line(data.data() + c, rows, stride, work);
  for (std::size_t r = 0; r < rows; ++r) inverse_line(data.data() + r * stride, cols, 1, work);
}

}  // namespace zef::detail
