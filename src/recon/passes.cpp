#include "recon/passes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "io/interrupts.hpp"
#include "io/messages.hpp"
#include "io/records.hpp"
#include "io/stop.hpp"
#include "recon/filtering.hpp"
#include "recon/fourier.hpp"
#include "recon/hooks.hpp"
#include "recon/threads.hpp"

namespace zef {

namespace {
constexpr std::string_view limits_position = "Subroutine ZEF_CALCULATE_LIMITS V0.2";
constexpr std::string_view slices_position = "Subroutine ZEF_RECON_SLICES V0.13";
constexpr int VOLUME_UNIT = 9;
constexpr int TWIDDLE_STEP = 8;

// Y_START and Y_END of the latest pass.
std::int32_t module_y_start = 0;
std::int32_t module_y_end = 0;

// Writes the reconstructed slices as the next records of the volume, in
// order. With more than one thread the writing is done by a thread of its
// own, from copies of the slices, while the slices after them are made; the
// main thread takes up the outcome of the writes, in order, with take_up()
// before every console line and at the end, so that a failed write is
// reported where it would be on one thread. Copies of up to four slices are
// held, at most 32 MiB (always at least one).
class SliceWriter {
 public:
  SliceWriter(bool background, std::size_t slice_size, std::int64_t& volume_record, Status& status)
      : slice_size_(slice_size), volume_record_(volume_record), status_(status), record_(volume_record) {
    if (!background || slice_size == 0) return;
    const std::size_t copies = std::clamp<std::size_t>((std::size_t{32} << 20) / (slice_size * sizeof(float)), 1, 4);
    try {
      for (std::size_t c = 0; c < copies; ++c) free_.emplace_back(slice_size);
      thread_ = std::jthread([this] { work(); });
    } catch (const std::exception&) {
      free_.clear();  // no memory or no thread: written by the main thread
    }
  }
  SliceWriter(const SliceWriter&) = delete;
  SliceWriter& operator=(const SliceWriter&) = delete;
  ~SliceWriter() { stop(); }

  // Writes SLICE as the next record, or hands a copy of it to the writing
  // thread.
  void write(std::span<const float> slice, std::int32_t slice_number) {
    if (!thread_.joinable()) {
      if (failure_.happened) return;  // whatever the status otherwise: the records are written
      const int error = io_write_record(VOLUME_UNIT, volume_record_, std::as_bytes(slice.first(slice_size_)));
      if (error != 0) {
        failure_ = {true, false, slice_number, volume_record_, error};
        report();
        return;
      }
      ++volume_record_;
      return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty(); });
    Job job{std::move(free_.back()), slice_number};
    free_.pop_back();
    lock.unlock();
    std::copy_n(slice.begin(), slice_size_, job.values.begin());
    lock.lock();
    queue_.push_back(std::move(job));
    lock.unlock();
    changed_.notify_all();
  }

  // Waits for every handed write and reports the first failure, once.
  void take_up() {
    if (thread_.joinable()) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
      volume_record_ = record_;
    }
    report();
  }

  // Ends the writing thread after its current write (before the process
  // ends on an interrupt).
  void stop() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  struct Job {
    std::vector<float> values;
    std::int32_t slice_number;
  };
  struct Failure {
    bool happened = false, reported = false;
    std::int32_t slice_number = 0;
    std::int64_t record = 0;
    int error = 0;
  };

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      const bool skip = failure_.happened;
      const std::int64_t record = record_;
      lock.unlock();
      const int error = skip ? 0 : io_write_record(VOLUME_UNIT, record, std::as_bytes(std::span<const float>(job.values)));
      lock.lock();
      if (!skip && error != 0) {
        failure_ = {true, false, job.slice_number, record, error};
      } else if (!skip) {
        ++record_;
      }
      free_.push_back(std::move(job.values));
      busy_ = false;
      lock.unlock();
      changed_.notify_all();
      lock.lock();
    }
  }

  void report() {
    if (!failure_.happened || failure_.reported) return;
    failure_.reported = true;
    IO_WRITE("ERROR: Problem writing slice " + std::to_string(failure_.slice_number) + " (record " +
                 std::to_string(failure_.record) + ") of output file " + io_records_name(VOLUME_UNIT) + ": " +
                 std::strerror(failure_.error),
             status_);
    if (status_ == STATUS_GOOD) st_fail(status_, ST_MOD_ZEF, ST_WRITE_FAILED, slices_position);
  }

  std::size_t slice_size_;
  std::int64_t& volume_record_;
  Status& status_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  std::vector<std::vector<float>> free_;
  std::int64_t record_;  // the next record of the writing thread
  bool busy_ = false;
  bool stopping_ = false;
  Failure failure_;
  std::jthread thread_;  // last: started when everything else exists
};

}  // namespace

std::int32_t zef_fft_length(std::int32_t num_bins) {
  const double log2_length =
      std::log(2.0 * double(num_bins) - 1.0) * double(1.4426950f) + double(0.9999f);
  const auto m = static_cast<std::int32_t>(log2_length);
  return std::int32_t{1} << std::clamp(m, 0, 30);
}

void zef_design_ramp(std::int32_t fft_length, std::span<float> filter) {
  std::fill(filter.begin(), filter.begin() + fft_length, 0.0f);
  const std::int32_t half = fft_length / 2;
  if (half < 1) return;
  const float inverse_half = 1.0f / float(half);
  const float inverse_length = 1.0f / float(fft_length);
  filter[1] = 0.5f;
  for (std::int32_t k = 1; k < half; ++k) filter[2 * k] = float(k) * inverse_half * 0.5f;
  for (std::int32_t e = 0; e < fft_length; ++e) filter[e] = (filter[e] + filter[e]) * inverse_length;
}

void zef_ramlak_ramp(std::int32_t fft_length, std::span<const float> twiddles,
                     std::span<float> filter, Status& status) {
  if (status != STATUS_GOOD) return;
  const auto length = std::size_t(fft_length);
  std::fill_n(filter.begin(), length, 0.0f);
  filter[0] = 0.25f;
  const double pi2 = std::numbers::pi * std::numbers::pi;
  for (std::size_t n = 1; n <= length / 2; n += 2) {
    const auto value = static_cast<float>(-1.0 / (pi2 * double(n) * double(n)));
    filter[n] = value;
    if (n < length / 2) filter[length - n] = value;  // h(-n) = h(n)
  }
  ZEF_FFA8(fft_length, fft_length, 2 * fft_length, twiddles, -1, filter, status);
  if (status != STATUS_GOOD) return;
  // The kernel is real and even, so its spectrum is real: keep the real parts
  // in the places the filtering reads, scaled like the design ramp (2/L for
  // the ramp's unit at the Nyquist frequency, 1/L for the inverse transform).
  const double normalisation = 2.0 / double(fft_length);
  filter[0] = static_cast<float>(double(filter[0]) * normalisation);
  filter[1] = static_cast<float>(double(filter[1]) * normalisation);
  for (std::size_t k = 2; k < length; k += 2) {
    filter[k] = static_cast<float>(double(filter[k]) * normalisation);
    filter[k + 1] = 0.0f;
  }
}

void zef_filter_response(FilterType type, std::int32_t fft_length, std::span<const float> twiddles,
                         std::span<float> filter, Status& status, double cutoff) {
  // Every window shapes the spatial-kernel ramp; only RAMP is the design ramp.
  if (type == FilterType::ramp)
    zef_design_ramp(fft_length, filter);
  else
    zef_ramlak_ramp(fft_length, twiddles, filter, status);
  zef_apply_filter_window(type, cutoff, fft_length, filter);
}

void ZEF_CALCULATE_LIMITS(std::int32_t num_bins, std::int32_t start_voxel_1, std::int32_t start_voxel_2,
                          std::int32_t num_x, std::int32_t num_y, float rotation_axis_position,
                          std::int32_t& y_start, std::int32_t& y_end, std::span<std::int32_t> x_starts,
                          std::span<std::int32_t> x_ends, Status& status) {
  if (!st_enter(status, limits_position)) return;
  if (num_y < 0 || x_starts.size() < std::size_t(num_y) || x_ends.size() < std::size_t(num_y)) {
    st_fail(status, ST_MOD_ZEF, ST_ARRAY_DIM1, limits_position);
    return;
  }
  const double a = rotation_axis_position;
  const double margin = double(0.501f);
  const double radius = std::min(a - margin, double(num_bins) - a - margin);
  const auto trunc_to_int = [](double value) {
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -4.0e18, 4.0e18));
  };
  const auto clamp32 = [](std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
  };
  y_start = clamp32(std::max<std::int64_t>(1, trunc_to_int(a - radius) - start_voxel_2 + 3));
  y_end = clamp32(std::min<std::int64_t>(num_y, trunc_to_int(a + radius) - start_voxel_2 - 1));
  for (std::int64_t y = y_start; y <= y_end; ++y) {
    const double d = double(start_voxel_2) + double(y) - a - 1.5;
    const double h2 = radius * radius - d * d;
    std::int32_t& first = x_starts[std::size_t(y - 1)];
    std::int32_t& last = x_ends[std::size_t(y - 1)];
    if (h2 < 0.0) {  // cannot happen inside the rows above; keeps the row empty if it does
      first = 1;
      last = 0;
      continue;
    }
    const double h = std::sqrt(h2);
    first = clamp32(std::max<std::int64_t>(1, trunc_to_int(a - h) - start_voxel_1 + 3));
    last = clamp32(std::min<std::int64_t>(num_x, trunc_to_int(a + h) - start_voxel_1 - 1));
  }
}

void ZEF_RECON_SLICES(bool display_graphics, std::int32_t oversampling_factor, std::int32_t start_voxel_1,
                      std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, bool two_slices,
                      float rotation_axis_position, float angle_offset, float angle_between_projections,
                      std::int32_t first_slice, std::int32_t last_slice, std::int32_t num_bins,
                      std::int32_t num_projections, std::span<float> sinograms, std::span<float> slice_1,
                      std::span<float> slice_2, std::int64_t& volume_record, Status& status,
                      FilterType filter_type, double cutoff, Padding padding, const SliceMethod* other_method) {
  if (!st_enter(status, slices_position)) return;
  const std::int32_t fft_length = zef_fft_length(num_bins);
  const bool oversampled_lines = oversampling_factor >= 2;
  const std::int64_t fine_length = std::int64_t{num_bins} * std::max(oversampling_factor, 0);

  auto x_starts =
      io_allocate_or_stop<std::int32_t>(num_y, "ERROR: Failed to allocated array for start pixels of lines");
  auto x_ends = io_allocate_or_stop<std::int32_t>(num_y, "ERROR: Failed to allocated array for end pixels of lines");
  auto x_axis = io_allocate_or_stop<float>(num_x, "ERROR: Failed to allocated array for X-axis values");
  auto y_axis = io_allocate_or_stop<float>(num_y, "ERROR: Failed to allocated array for Y-axis values");
  auto filter = io_allocate_or_stop<float>(fft_length, "ERROR: Failed to allocated array for filter");
  auto twiddles = io_allocate_or_stop<float>(2 * std::int64_t{fft_length},
                                  "ERROR: Failed to allocated array for twiddle factors");
  auto work = io_allocate_or_stop<float>(fft_length, "ERROR: Failed to allocated arrays for work space for filtering");
  std::vector<float> work_2, oversampled, oversampled_2;
  if (two_slices)
    work_2 = io_allocate_or_stop<float>(fft_length, "ERROR: Failed to allocated arrays for work space 2 for filtering");
  if (oversampled_lines)
    oversampled = io_allocate_or_stop<float>(
        fine_length, "ERROR: Failed to allocated arrays for work space for oversampled projection");
  if (oversampled_lines && two_slices)
    oversampled_2 = io_allocate_or_stop<float>(
        fine_length, "ERROR: Failed to allocated arrays for work space for oversampled projection 2");

  const std::int32_t twiddle_length = 2 * fft_length;
  ZEF_EXPNT(twiddle_length, twiddle_length, TWIDDLE_STEP, twiddles, status);
  zef_filter_response(filter_type, fft_length, twiddles, filter, status, cutoff);
  std::int32_t y_start = 0;
  std::int32_t y_end = -1;
  ZEF_CALCULATE_LIMITS(num_bins, start_voxel_1, start_voxel_2, num_x, num_y, rotation_axis_position, y_start,
                       y_end, x_starts, x_ends, status);
  module_y_start = y_start;
  module_y_end = y_end;
  for (std::size_t i = 0; i < x_axis.size(); ++i) x_axis[i] = float(i) + 0.5f;
  for (std::size_t i = 0; i < y_axis.size(); ++i) y_axis[i] = float(i) + 0.5f;
  IO_WRITE("INFO: Fourier filter initialised", status);

  const ReconHooks& hooks = zef_recon_hooks();
  const std::int32_t step = two_slices ? 2 : 1;
  const std::int32_t count = last_slice - first_slice + 1;
  const std::size_t sinogram_size = std::size_t(num_bins) * std::size_t(num_projections);
  const std::size_t slice_size = std::size_t(num_x) * std::size_t(num_y);
  const auto sinogram = [&](std::int32_t l) {
    return sinograms.subspan(std::size_t(l - 1) * sinogram_size, sinogram_size);
  };
  SliceWriter writer(zef_threads() > 1 && !hooks.take_slice, slice_size, volume_record, status);

  // Slices above the two-slice size are still reconstructed in pairs when
  // the memory for a second slice and its work lines can be had: a pair
  // shares its geometry, and each slice comes out exactly as on its own.
  std::vector<float> pair_slice, pair_work, pair_oversampled;
  if (!two_slices && count >= 2) {
    try {
      pair_slice.resize(slice_size);
      pair_work.resize(std::size_t(fft_length));
      if (oversampled_lines) pair_oversampled.resize(std::size_t(fine_length));
    } catch (const std::bad_alloc&) {
      pair_slice = {};
      pair_work = {};
      pair_oversampled = {};
    }
  }
  // Four at a time (two pairs) with the kernels, when two more slices and
  // work lines can be had.
  std::vector<float> quad_slices, quad_works;
  if (!oversampled_lines && count >= 4 && other_method == nullptr) {
    try {
      quad_slices.resize(2 * slice_size);
      quad_works.resize(2 * std::size_t(fft_length));
    } catch (const std::bad_alloc&) {
      quad_slices = {};
      quad_works = {};
    }
  }
  const bool pairs = two_slices || !pair_slice.empty();
  const std::span<float> second_slice = two_slices ? slice_2 : std::span<float>(pair_slice);
  const std::span<float> second_work = two_slices ? std::span<float>(work_2) : std::span<float>(pair_work);
  const std::span<float> second_oversampled =
      two_slices ? std::span<float>(oversampled_2) : std::span<float>(pair_oversampled);

  const auto progress = [&](std::int32_t l) {
    if (l % 10 != 1) return;
    writer.take_up();
    char line[64];
    std::snprintf(line, sizeof line, "INFO: Reconstructing slice %5d (and onwards)", first_slice + l - 1);
    IO_WRITE(line, status);
  };
  // The display, the record and the progress report of slice L, held in SLICE.
  const auto finish = [&](std::int32_t l, std::span<float> slice) {
    const std::int32_t n = first_slice + l - 1;
    if (display_graphics && l % 20 == 1 && hooks.show_slice) {
      writer.take_up();
      hooks.show_slice(n, num_x, num_y, slice.first(slice_size), status);
    }
    if (hooks.take_slice)
      hooks.take_slice(n, slice.first(slice_size));
    else
      writer.write(slice, n);
    if (hooks.slices_done) hooks.slices_done(1);
  };

  // SIGINT and SIGTERM end the run between slices, and also when they
  // arrive while slices are made (the kernels then stop early): the slices
  // in hand are not written, and the writing thread ends first.
  const auto stop_if_interrupted = [&] {
    if (io_interrupt_signal() == 0) return;
    writer.stop();
    io_check_interrupt();
  };
  for (std::int32_t l = 1; l <= count; l += step) {
    stop_if_interrupted();
    progress(l);
    if (pairs && !quad_slices.empty() && l + 3 <= count && status == STATUS_GOOD) {
      const std::span<float> third(quad_slices.data(), slice_size), fourth(quad_slices.data() + slice_size, slice_size);
      const std::span<float> third_work(quad_works.data(), std::size_t(fft_length));
      const std::span<float> fourth_work(quad_works.data() + fft_length, std::size_t(fft_length));
      zef_recon_four_slices(num_bins, num_projections, oversampling_factor, start_voxel_1, start_voxel_2, num_x, num_y,
                            y_start, y_end, x_starts, x_ends, angle_offset, angle_between_projections,
                            rotation_axis_position, twiddle_length, twiddles, fft_length, filter,
                            {sinogram(l), sinogram(l + 1), sinogram(l + 2), sinogram(l + 3)},
                            {slice_1, second_slice, third, fourth}, {work, second_work, third_work, fourth_work},
                            status, padding);
      stop_if_interrupted();
      const std::span<float> slices[4] = {slice_1, second_slice, third, fourth};
      for (std::int32_t m = 0; m < 4; ++m) {
        if (m > 0) progress(l + m);  // in the two-slice mode only l + 2 can print
        finish(l + m, slices[m]);
      }
      l += 4 - step;
      continue;
    }
    // Two slices: always in the two-slice mode (the second may lie beyond
    // the pass and is then not written), otherwise when both are in the pass.
    const bool pair = two_slices || (pairs && l + 1 <= count);
    if (other_method != nullptr) {
      if (status == STATUS_GOOD)
        (*other_method)(sinogram(l), pair ? std::span<const float>(sinogram(l + 1)) : std::span<const float>(),
                        slice_1, pair ? second_slice : std::span<float>(), status);
    } else if (!oversampled_lines && pair)
      ZEF_RECON_SLICE(num_bins, num_projections, oversampling_factor, start_voxel_1, start_voxel_2, num_x, num_y,
                      y_start, y_end, x_starts, x_ends, angle_offset, angle_between_projections,
                      rotation_axis_position, twiddle_length, twiddles, fft_length, filter, sinogram(l),
                      sinogram(l + 1), slice_1, second_slice, work, second_work, status, padding);
    else if (!oversampled_lines)
      ZEF_RECON_1SLICE(num_bins, num_projections, oversampling_factor, start_voxel_1, start_voxel_2, num_x,
                       num_y, y_start, y_end, x_starts, x_ends, angle_offset, angle_between_projections,
                       rotation_axis_position, twiddle_length, twiddles, fft_length, filter, sinogram(l),
                       slice_1, work, status, padding);
    else if (pair)
      ZEF_RECON_OVER(num_bins, num_projections, oversampling_factor, start_voxel_1, start_voxel_2, num_x, num_y,
                     y_start, y_end, x_starts, x_ends, angle_offset, angle_between_projections,
                     rotation_axis_position, twiddle_length, twiddles, fft_length, filter, sinogram(l),
                     sinogram(l + 1), slice_1, second_slice, oversampled, second_oversampled, work, second_work,
                     status, padding);
    else
      ZEF_RECON_1OVER(num_bins, num_projections, oversampling_factor, start_voxel_1, start_voxel_2, num_x,
                      num_y, y_start, y_end, x_starts, x_ends, angle_offset, angle_between_projections,
                      rotation_axis_position, twiddle_length, twiddles, fft_length, filter, sinogram(l),
                      slice_1, oversampled, work, status, padding);
    stop_if_interrupted();
    finish(l, slice_1);
    if (pair && l + 1 <= count) {
      if (!two_slices) progress(l + 1);
      finish(l + 1, second_slice);
      if (!two_slices) ++l;
    }
  }
  writer.take_up();
}

}  // namespace zef
