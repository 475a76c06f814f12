/*
 * Checks ZEF_RECON_SLICES, which reconstructs a run of slices from their sinograms and writes each
 * slice as the next record of an open record file. In every mode, slice count and thread count,
 * each written slice must equal, bit for bit, what the single-slice routines give for its sinogram
 * alone. The fixture fills both slice buffers, opens unit 9 on the volume file, captures the
 * console and closes the unit, so each test then reads the file. Other tests check the progress
 * lines, the slices of zeros given for an axis off the line, and how a failed write ends the run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "io/records.hpp"
#include "recon/filtering.hpp"
#include "recon/fourier.hpp"
#include "recon/passes.hpp"
#include "recon/threads.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

// Sinograms are 24 bins by 12 projections, and they are reconstructed into 20 by 20 slices.
constexpr int BINS = 24, PROJECTIONS = 12, N = 20;

class Passes : public test::StatusTest {
 public:
  // Sinograms of different content for COUNT slices (room for one more).
  std::vector<float> sinograms(int count) const {
    // Holds count + 1 sinograms of 24 x 12 floats, laid one after another.
    std::vector<float> values(std::size_t(BINS) * PROJECTIONS * std::size_t(count + 1));
    // Small integers from -5 to 5 in a pattern that differs from one sinogram to the next, so a
    // slice taken from the wrong sinogram shows.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float((i * 37 + i / 100) % 11) - 5.0f;
    return values;
  }
  // Runs one pass of slices FIRST..LAST into VOLUME; returns the console output.
  std::string run(int factor, bool two, int first, int last, float axis, std::vector<float>& sinos,
                  const std::string& volume) {
    slice_1.assign(N * N, 7.0f);
    slice_2.assign(N * N, 7.0f);
    // One record per slice: N * N floats of 4 bytes each.
    EXPECT_EQ(io_open_records(9, volume, N * N * 4), 0);
    test::ConsoleCapture console;
    ZEF_RECON_SLICES(false, factor, 3, 3, N, N, two, axis, 0.1f, float(std::numbers::pi / PROJECTIONS), first, last,
                     BINS, PROJECTIONS, sinos, slice_1, slice_2, record, status);
    io_close_records(9);
    return console.text();
  }
  std::vector<float> slice_1, slice_2;
  // The record number the next slice goes to. ZEF_RECON_SLICES advances it by one for each record
  // written, and run does not reset it.
  std::int64_t record = 1;
  test::TempDir dir;
};

// One slice reconstructed on its own, for comparison with the records.
std::vector<float> single_slice(int factor, float axis, std::vector<float> sino, Status& status) {
  // Builds the twiddles with step 8, the ramp filter and the slice limits. It then reconstructs
  // with ZEF_RECON_1SLICE for factors below 2, and with ZEF_RECON_1OVER otherwise, which also
  // needs a fine line of BINS * factor floats.
  const std::int32_t length = zef_fft_length(BINS);
  std::vector<float> twiddles(2 * std::size_t(length)), filter(std::size_t{std::size_t(length)}),
      work(std::size_t{std::size_t(length)});
  ZEF_EXPNT(2 * length, 2 * length, 8, twiddles, status);
  zef_design_ramp(length, filter);
  std::vector<std::int32_t> starts(N), ends(N);
  std::int32_t y_start = 0, y_end = 0;
  ZEF_CALCULATE_LIMITS(BINS, 3, 3, N, N, axis, y_start, y_end, starts, ends, status);
  std::vector<float> slice(N * N), fine(std::size_t(BINS) * std::size_t(std::max(factor, 1)));
  const float step = float(std::numbers::pi / PROJECTIONS);
  if (factor < 2)
    ZEF_RECON_1SLICE(BINS, PROJECTIONS, factor, 3, 3, N, N, y_start, y_end, starts, ends, 0.1f, step, axis,
                     2 * length, twiddles, length, filter, sino, slice, work, status);
  else
    ZEF_RECON_1OVER(BINS, PROJECTIONS, factor, 3, 3, N, N, y_start, y_end, starts, ends, 0.1f, step, axis,
                    2 * length, twiddles, length, filter, sino, slice, fine, work, status);
  return slice;
}

// Slices go one, two or four at a time (pairs in the two-slice mode, and
// pairs of any size when the memory allows; four with the kernels): every
// count, in either mode and on one or three threads, writes each slice as
// reconstructed on its own.
TEST_F(Passes, EverySliceIsWrittenInOrderAsTheNextRecord) {
  const struct {
    int factor;
    bool two;
  } cases[] = {{0, true}, {0, false}, {1, true}, {1, false}, {3, true}, {3, false}};
  for (const auto& c : cases) {
    for (const int count : {1, 2, 3, 5, 7}) {
      for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << (c.two ? ", two slices, " : ", ") << count
                                        << " slices, " << threads << " threads");
        std::vector<float> sinos = sinograms(count);
        const std::vector<float> original = sinos;
        // Starting at record 5 leaves records 1 to 4 before the first slice. The file is then 4 +
        // count records long, and slice 7 + s sits at byte offset (4 + s) * N * N * 4.
        record = 5;
        const std::string volume = dir.file("volume.raw");
        // The file is removed first, so its length reflects this run alone.
        std::filesystem::remove(volume);
        zef_set_threads(threads);
        EXPECT_EQ(run(c.factor, c.two, 7, 6 + count, 11.75f, sinos, volume),
                  "INFO: Fourier filter initialised\nINFO: Reconstructing slice     7 (and onwards)\n");
        // Back to one thread, so later cases and tests start from that.
        zef_set_threads(1);
        EXPECT_EQ(status, STATUS_GOOD);
        EXPECT_EQ(record, 5 + count);
        const std::string bytes = test::read_file(volume);
        ASSERT_EQ(bytes.size(), std::size_t(4 + count) * N * N * 4) << "records 5 to " << 4 + count;
        const std::size_t sinogram = std::size_t(BINS) * PROJECTIONS;
        for (int s = 0; s < count; ++s) {
          const std::vector<float> expected = single_slice(
              c.factor, 11.75f,
              std::vector<float>(original.begin() + std::ptrdiff_t(s * sinogram),
                                 original.begin() + std::ptrdiff_t((s + 1) * sinogram)),
              status);
          std::vector<float> written(N * N);
          std::memcpy(written.data(), bytes.data() + std::size_t(4 + s) * N * N * 4, N * N * 4);
          EXPECT_EQ(written, expected) << "slice " << 7 + s;
        }
      }
    }
  }
}

TEST_F(Passes, ProgressLinesForEveryTenthSlice) {
  for (bool two : {false, true}) {
    std::vector<float> sinos = sinograms(26);
    const std::string console = run(0, two, 5, 30, 11.75f, sinos, dir.file("v.raw"));
    EXPECT_EQ(console,
              "INFO: Fourier filter initialised\n"
              "INFO: Reconstructing slice     5 (and onwards)\n"
              "INFO: Reconstructing slice    15 (and onwards)\n"
              "INFO: Reconstructing slice    25 (and onwards)\n");
    // record is not reset between the two runs. The one-slice run writes 26 records and leaves 27;
    // the two-slice run then writes 26 more and ends at 53.
    EXPECT_EQ(record, two ? 53 : 27);
  }
}

TEST_F(Passes, AnAxisOutsideTheLineGivesSlicesOfZeros) {
  for (int factor : {0, 1, 2}) {
    std::vector<float> sinos = sinograms(2);
    const std::string volume = dir.file("zeros.raw");
    run(factor, true, 1, 2, 0.4f, sinos, volume);
    EXPECT_EQ(test::read_file(volume), std::string(std::size_t(2) * N * N * 4, '\0')) << "factor " << factor;
    // Back to record 1, so each factor overwrites the same two records and the file stays two
    // slices long.
    record = 1;
  }
}

TEST_F(Passes, AFailedRecordWriteIsReportedAndEndsTheRun) {
  for (const int count : {2, 13}) {
    for (const bool two : {true, false}) {
      for (const int threads : {1, 2}) {
        SCOPED_TRACE(testing::Message() << count << " slices" << (two ? ", two slices, " : ", ") << threads
                                        << " threads");
        ST_DEF_SYSTEM(status);
        record = 1;
        std::vector<float> sinos = sinograms(count);
        zef_set_threads(threads);
        // /dev/full can be opened, but every write to it fails with ENOSPC, so the very first
        // slice cannot be written.
        const std::string console = run(0, two, 1, count, 11.75f, sinos, "/dev/full");
        zef_set_threads(1);
        EXPECT_EQ(console,
                  "INFO: Fourier filter initialised\n"
                  "INFO: Reconstructing slice     1 (and onwards)\n"
                  "ERROR: Problem writing slice 1 (record 1) of output file /dev/full: " +
                      std::string(std::strerror(ENOSPC)) + "\n");
        EXPECT_EQ(status, ST_MOD_ZEF + ST_WRITE_FAILED);
        EXPECT_EQ(st_position(), "Subroutine ZEF_RECON_SLICES V0.13");
        // record stays at 1: it is not advanced past the slice whose write failed.
        EXPECT_EQ(record, 1);
      }
    }
  }
}

}  // namespace
}  // namespace zef
