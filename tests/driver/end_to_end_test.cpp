// Whole runs of the program on generated data sets whose true volume is known.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "driver/dataset.hpp"
#include "driver/run_program.hpp"
#include "input/dravo_writer.hpp"
#include "phantom/compare.hpp"
#include "phantom/phantom.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
namespace ph = zef::phantom;

using test::Dataset;

// 96 bins, 4 slices and 150 projections, with every other option at its default; the RAMP check
// below takes its transform length of 256 from these 96 bins.
ph::DatasetOptions small_options() {
  ph::DatasetOptions options;
  options.bins = 96;
  options.slices = 4;
  options.projections = 150;
  return options;
}

// The sum of the true attenuation over one slice of the true volume, in
// cm^-1 times voxels.
double slice_mass(const Dataset& data) {
  const ph::VolumeDims dims = ph::read_volume_info(data.file(data.info.truth_info_file));
  const std::vector<float> truth = ph::read_volume(data.file(data.info.truth_file), dims);
  double sum = 0.0;
  for (float v : truth) sum += v;
  // The total over all voxels, divided by the number of slices, is the mean mass of one slice.
  return sum / dims.num_z;
}

struct AccuracyCase {
  const char* name;
  ph::AxisOrientation orientation;
  // In the cases below, 0 goes with the names ending in linear, 1 with nearest, and larger values
  // with oversampled.
  int oversampling;
  double axis;  // 0: the detector centre
  ph::FlatMode flat;
};

class Accuracy : public testing::TestWithParam<AccuracyCase> {};

// With the spatial-kernel ramp every uniform region is reconstructed within
// 1 % of its attenuation. The design ramp has no zero-frequency term: each
// filtered line loses its mean, which removes from every voxel about
// 2 M / (pi L^2), M the attenuation summed over the slice and L the transform
// length (the missing term of the band-limited ramp is 2/(pi^2 L) per line
// element, gathered over the projections of a half turn). So its regions lie
// below the truth, by no more than 1.5 times that offset.
TEST_P(Accuracy, UniformRegionsMatchTheTrueVolume) {
  const AccuracyCase& c = GetParam();
  ph::DatasetOptions options = small_options();
  options.orientation = c.orientation;
  options.oversampling = c.oversampling;
  // A zero leaves the axis position that DatasetOptions sets by default.
  if (c.axis != 0.0) options.axis = c.axis;
  options.flat_mode = c.flat;
  // The interval is set in every case, whether the flat mode is single or series.
  options.flat_interval = 7;
  const Dataset data(options);

  // The first run uses the parameter file as generated; its failure messages label it RAMLAK.
  const test::RunResult ramlak = data.run();
  ASSERT_EQ(ramlak.exit_code, 0) << ramlak.output;
  const ph::CompareResult exact = data.compare();
  // Fewer than three uniform regions would leave the per-region check with too little to test.
  ASSERT_GE(exact.regions.size(), 3u);
  float largest = 0.0f;
  for (const auto& region : exact.regions) {
    EXPECT_LT(std::abs(region.deviation_percent), 1.0) << "RAMLAK, true value " << region.true_value;
    largest = std::max(largest, region.true_value);
  }
  // The mean absolute error covers every voxel, edges included, so it gets a looser bound of 3 %
  // of the largest true attenuation.
  EXPECT_LT(exact.mean_abs_error, 0.03 * largest) << "edges included";

  // set rewrites the dataset's files on disk, so the second run overwrites the first run's volume
  // before compare reads it again.
  data.set("FILTER_TYPE", "RAMP");
  const test::RunResult ramp = data.run();
  ASSERT_EQ(ramp.exit_code, 0) << ramp.output;
  const double fft_length = 256.0;  // 96 bins
  // With M the slice mass, this is 2 M / (pi * 65536), the offset that the comment above the test
  // derives.
  const double offset = 2.0 * slice_mass(data) / (std::numbers::pi * fft_length * fft_length);
  for (const auto& region : data.compare().regions) {
    const double difference = region.mean_recon - region.true_value;
    // The RAMP result may sit at most 0.5 % above the truth, and at most 1.5 offsets below it.
    EXPECT_LT(difference, 0.005 * region.true_value) << "RAMP, true value " << region.true_value;
    EXPECT_GT(difference, -1.5 * offset) << "RAMP, true value " << region.true_value << ", offset " << offset;
  }
}

// Each case's name field becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Runs, Accuracy,
    testing::Values(AccuracyCase{"vertical_linear", ph::AxisOrientation::vertical, 0, 0.0, ph::FlatMode::single},
                    AccuracyCase{"vertical_nearest", ph::AxisOrientation::vertical, 1, 0.0, ph::FlatMode::single},
                    AccuracyCase{"vertical_oversampled", ph::AxisOrientation::vertical, 4, 0.0, ph::FlatMode::single},
                    AccuracyCase{"horizontal_linear", ph::AxisOrientation::horizontal, 0, 0.0, ph::FlatMode::single},
                    AccuracyCase{"horizontal_nearest", ph::AxisOrientation::horizontal, 1, 0.0, ph::FlatMode::single},
                    AccuracyCase{"horizontal_oversampled", ph::AxisOrientation::horizontal, 3, 0.0,
                                 ph::FlatMode::single},
                    AccuracyCase{"axis_off_centre", ph::AxisOrientation::vertical, 0, 51.25, ph::FlatMode::single},
                    AccuracyCase{"changing_flat_field", ph::AxisOrientation::vertical, 0, 0.0, ph::FlatMode::series}),
    [](const testing::TestParamInfo<AccuracyCase>& info) { return std::string(info.param.name); });

// Builds four datasets, one for each pair of 16-bit or float pixels and little or big byte order,
// and keeps each volume as raw bytes.
TEST(EndToEnd, PixelTypesAndByteOrdersGiveTheSameVolume) {
  std::string volumes[2][2];
  for (int type = 0; type < 2; ++type)
    for (int order = 0; order < 2; ++order) {
      ph::DatasetOptions options = small_options();
      options.pixel_type = type == 0 ? ph::PixelType::u16 : ph::PixelType::float32;
      options.byte_order = order == 0 ? ph::ByteOrder::little : ph::ByteOrder::big;
      const Dataset data(options);
      ASSERT_EQ(data.run().exit_code, 0);
      volumes[type][order] = data.volume();
    }
  EXPECT_EQ(volumes[0][0], volumes[0][1]) << "16-bit, either byte order";
  EXPECT_EQ(volumes[1][0], volumes[1][1]) << "float, either byte order";
  // 16-bit counts are rounded to whole numbers; the volumes differ by that.
  ASSERT_EQ(volumes[0][0].size(), volumes[1][0].size());
  // The volume file holds 4-byte floats, so its byte count over four gives the voxel count; memcpy
  // reads the bytes in host order.
  std::vector<float> a(volumes[0][0].size() / 4), b(a.size());
  std::memcpy(a.data(), volumes[0][0].data(), volumes[0][0].size());
  std::memcpy(b.data(), volumes[1][0].data(), volumes[1][0].size());
  double largest = 0.0, difference = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    largest = std::max(largest, double(std::abs(b[i])));
    difference = std::max(difference, double(std::abs(a[i] - b[i])));
  }
  // The bound is relative to the largest voxel magnitude in the float volume, not to each voxel.
  EXPECT_LT(difference, 0.01 * largest);
}

TEST(EndToEnd, OnePassAndSeveralPassesWriteTheSameVolumeOfExactSize) {
  // One sinogram of 128 bins and 1100 projections takes 0.54 MiB: a budget of
  // 1 MiB holds two slices, so eight slices need four passes.
  ph::DatasetOptions options;
  options.bins = 128;
  options.slices = 8;
  options.projections = 1100;
  options.write_truth = false;
  const Dataset data(options);
  const test::RunResult one = data.run();
  ASSERT_EQ(one.exit_code, 0) << one.output;
  // The pass numbers are padded with two spaces on each side, as the program prints them.
  EXPECT_NE(one.output.find("INFO: Pass  1  of  1  passes\n"), std::string::npos);
  const std::string single = data.volume();

  // The smaller budget forces several passes on the same dataset; the second run must match the
  // first byte for byte.
  data.set("SINOGRAM_MEGABYTES", "1");
  // An output file 4096 bytes longer than the volume, filled with 'x', is left in place; a run
  // that writes without truncating would keep that tail, and the comparison would fail.
  test::write_file(data.file(data.info.output_file).string(), std::string(single.size() + 4096, 'x'));
  const test::RunResult four = data.run();
  ASSERT_EQ(four.exit_code, 0) << four.output;
  EXPECT_NE(four.output.find("INFO: Pass  4  of  4  passes\n"), std::string::npos) << four.output;
  EXPECT_TRUE(data.volume() == single) << "the volumes differ (or the old, longer file kept its tail)";

  const ph::VoxelRegion& r = data.info.region;
  // Four bytes for each voxel of the region, all of its slices included.
  EXPECT_EQ(single.size(), std::size_t(r.num_x()) * r.num_y() * r.num_z() * 4);
  // The literal padding puts the numbers in one column: six spaces and a three-digit count fill
  // the same nine characters after '=' as eight spaces and the single digit 8.
  EXPECT_EQ(test::read_file(data.file(data.info.output_file + ".info").string()),
            "! ZEF_DAREZ VOLUME INFO FILE\nNUM_X = " + std::string(5, ' ') + std::to_string(r.num_x()) +
                "\nNUM_Y =      " + std::to_string(r.num_y()) + "\nNUM_Z =        8\n");
}

TEST(EndToEnd, SinogramsOnlyRunWritesTheCorrectedSinogramsAndNoVolume) {
  ph::DatasetOptions options = small_options();
  options.pixel_type = ph::PixelType::float32;
  options.first_slice = 2;
  options.last_slice = 3;
  const Dataset data(options);
  // Reconstruction is turned off and sinogram output on, for slices 2 and 3 only.
  data.set("OUTPUT_RECONSTRUCTION", "NO");
  data.set("OUTPUT_SINOGRAMS", "YES");
  const test::RunResult run = data.run();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Total elapse time ="), std::string::npos);
  // The run reaches its closing timing line but never prints a filtering step.
  EXPECT_EQ(run.output.find("Filtering"), std::string::npos);
  EXPECT_FALSE(fs::exists(data.file(data.info.output_file)));
  EXPECT_FALSE(fs::exists(data.file(data.info.output_file + ".info")));
  // Slices 1 and 4 lie outside the chosen range, so no sinogram file may exist for them.
  EXPECT_FALSE(fs::exists(data.file("sino_0001.bin")));
  EXPECT_FALSE(fs::exists(data.file("sino_0004.bin")));

  // The sinogram of a slice is the attenuation integral over each detector
  // element in pixel units, times pi/2 over the number of projections.
  const int n = data.info.num_projections, bins = data.info.num_bins;
  // pixel_size_um is in micrometres and a centimetre is 1e4 of them: pixels of 10 um give 1000
  // pixels per cm.
  const double pixels_per_cm = 1.0e4 / options.pixel_size_um;
  for (int slice : {2, 3}) {
    // Building the name as "sino_000" plus the number holds only for single-digit slices, which 2
    // and 3 are.
    const std::string bytes = test::read_file(data.file("sino_000" + std::to_string(slice) + ".bin").string());
    ASSERT_EQ(bytes.size(), std::size_t(n) * bins * 4);
    std::vector<float> sinogram(bytes.size() / 4);
    std::memcpy(sinogram.data(), bytes.data(), bytes.size());
    double largest = 0.0, difference = 0.0;
    // Projections count from 1; projection i fills row i-1 of the file, with element b at
    // (i-1)*bins + b.
    for (int i = 1; i <= n; ++i) {
      const std::vector<double> line = ph::projection_line(data.info.phantom, bins, data.info.axis,
                                                            options.pixel_size_um, ph::projection_angle(data.info, i),
                                                            slice);
      for (int b = 0; b < bins; ++b) {
        // With the 150 projections of small_options, the factor (pi/2)/n is pi/300, about 0.0105.
        const double expected = line[std::size_t(b)] * pixels_per_cm * (std::numbers::pi / 2) / n;
        largest = std::max(largest, expected);
        difference = std::max(difference, std::abs(expected - sinogram[std::size_t((i - 1) * bins + b)]));
      }
    }
    // A sinogram of all zeros would pass the relative bound trivially, so some expected value must
    // be positive.
    EXPECT_GT(largest, 0.0);
    EXPECT_LT(difference, 1e-4 * largest) << "slice " << slice;
  }
}

TEST(EndToEnd, AVolumeThatCannotBeWrittenEndsTheRunWithAnError) {
  const Dataset data(small_options());
  // Writes to /dev/full fail with "no space left on device", so the first slice written already
  // fails.
  data.set("OUTPUT_FILE", "/dev/full");
  const test::RunResult run = data.run();
  EXPECT_EQ(run.exit_code, 2);
  // Only the text up to ": " is matched; the system's error message follows it.
  EXPECT_NE(run.output.find("ERROR: Problem writing slice 1 (record 1) of output file /dev/full: "), std::string::npos)
      << run.output;
  // The failed run must not print its closing FINISHED line.
  EXPECT_EQ(run.output.find("FINISHED"), std::string::npos);
}

// Whole runs on one, two and three threads write byte-identical volumes and
// sinogram files and the same console lines (timings and the thread count
// aside), in every mode: linear, nearest and oversampled back-projection,
// slices two at a time and one at a time (above 850 x 850 voxels), either
// axis orientation, a changing flat field, several passes.
struct ThreadCase {
  const char* name;
  // Edits the generation options before the dataset is built.
  std::function<void(ph::DatasetOptions&)> options;
  // Edits the dataset's files after it is built, before any run.
  std::function<void(const Dataset&)> change;
};

class SameOnAnyThreads : public testing::TestWithParam<ThreadCase> {};

TEST_P(SameOnAnyThreads, VolumesSinogramsAndConsole) {
  const ThreadCase& c = GetParam();
  ph::DatasetOptions options;
  options.bins = 56;
  options.slices = 5;
  options.projections = 130;
  options.write_truth = false;
  // options must be adjusted before the Dataset is built, and change applied only after, because
  // change works on the files the build writes.
  c.options(options);
  const Dataset data(options);
  data.set("OUTPUT_SINOGRAMS", "YES");
  c.change(data);
  std::string console, volume;
  std::vector<std::string> sinograms;
  for (const char* threads : {"1", "2", "3"}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const test::RunResult run = data.run({"-THREADS", threads});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("INFO: Using ") + threads + " thread"), std::string::npos);
    // Only this case checks that two passes were made; the other case with a 1 MiB budget does
    // not.
    if (c.name == std::string("changing_flat_field_several_passes")) {
      EXPECT_NE(run.output.find("INFO: Pass  2  of  2  passes"), std::string::npos) << run.output;
    }
    std::vector<std::string> files;
    for (int slice = 1; slice <= options.slices; ++slice) {
      char name[32];
      // Sinogram files are numbered from 1 with four zero-padded digits, for example
      // sino_0003.bin.
      std::snprintf(name, sizeof name, "sino_%04d.bin", slice);
      files.push_back(test::read_file(data.file(name).string()));
    }
    // An empty console marks the first run, on one thread: its output, volume and sinograms become
    // the reference for the runs on two and three threads.
    if (console.empty()) {
      console = test::mask_timing(run.output);
      volume = data.volume();
      sinograms = files;
      // An empty volume would make the later equality checks pass trivially.
      ASSERT_FALSE(volume.empty());
      continue;
    }
    EXPECT_EQ(test::mask_timing(run.output), console);
    EXPECT_TRUE(data.volume() == volume) << "the volumes differ";
    EXPECT_TRUE(files == sinograms) << "the sinogram files differ";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SameOnAnyThreads,
    testing::Values(
        ThreadCase{"linear", [](ph::DatasetOptions&) {}, [](const Dataset&) {}},
        ThreadCase{"nearest", [](ph::DatasetOptions& o) { o.oversampling = 1; }, [](const Dataset&) {}},
        ThreadCase{"oversampled", [](ph::DatasetOptions& o) { o.oversampling = 3; }, [](const Dataset&) {}},
        ThreadCase{"horizontal_linear_off_centre",
                   [](ph::DatasetOptions& o) {
                     o.orientation = ph::AxisOrientation::horizontal;
                     o.axis = 31.7;
                   },
                   [](const Dataset&) {}},
        ThreadCase{"horizontal_oversampled",
                   [](ph::DatasetOptions& o) {
                     o.orientation = ph::AxisOrientation::horizontal;
                     o.oversampling = 2;
                   },
                   [](const Dataset&) {}},
        ThreadCase{"changing_flat_field_several_passes",
                   [](ph::DatasetOptions& o) {
                     o.flat_mode = ph::FlatMode::series;
                     o.flat_interval = 9;
                     o.bins = 120;
                     o.projections = 480;  // 225 KiB a sinogram: 1 MiB holds four, two passes
                   },
                   [](const Dataset& d) { d.set("SINOGRAM_MEGABYTES", "1"); }},
        // Every window and correction on, with every detector fault: the
        // zinger neighbourhoods reach across the passes' ends.
        ThreadCase{"every_correction_several_passes",
                   [](ph::DatasetOptions& o) {
                     // The same sinogram size as the case above: four fit in 1 MiB, so the five
                     // slices take two passes.
                     o.bins = 120;
                     o.projections = 480;
                     o.noise = true;
                     o.gain_errors = 12;
                     o.dead_columns = true;
                     o.zingers = true;
                   },
                   [](const Dataset& d) {
                     d.set("SINOGRAM_MEGABYTES", "1");
                     // The extra settings are appended after the generated parameters in the same
                     // file.
                     test::write_file(d.params(), test::read_file(d.params()) +
                                                      "FILTER_TYPE = HANN\nFILTER_CUTOFF = 0.8\nPADDING = EDGE\n"
                                                      "RING_REMOVAL = ALL\nZINGER_THRESHOLD = 0.3\n");
                   }},
        ThreadCase{"wavelet_and_filtering_rings_horizontal",
                   [](ph::DatasetOptions& o) {
                     o.orientation = ph::AxisOrientation::horizontal;
                     o.gain_errors = 8;
                     o.zingers = true;
                   },
                   [](const Dataset& d) {
                     test::write_file(d.params(), test::read_file(d.params()) +
                                                      "RING_REMOVAL = WAVELET_FFT\nZINGER_THRESHOLD = 1\n"
                                                      "FILTER_TYPE = SHEPP_LOGAN\n");
                   }},
        ThreadCase{"one_slice_at_a_time_linear",
                   [](ph::DatasetOptions& o) {
                     // 860 bins is above the 850 x 850 voxels at which slices go one at a time;
                     // few projections keep the run short.
                     o.bins = 860;
                     o.slices = 5;
                     o.projections = 16;
                   },
                   [](const Dataset&) {}},
        ThreadCase{"one_slice_at_a_time_nearest_horizontal",
                   [](ph::DatasetOptions& o) {
                     o.bins = 860;
                     o.slices = 3;
                     o.projections = 12;
                     o.oversampling = 1;
                     o.orientation = ph::AxisOrientation::horizontal;
                   },
                   [](const Dataset&) {}}),
    [](const testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

// Projections that cannot be read or opened in the middle of the input, which
// several threads share: the same warnings in the same order, the same
// status report and, when the run goes on, the same volume as on one thread.
TEST(EndToEnd, UnreadableProjectionsGiveTheSameWarningsAndVolumeOnAnyThreads) {
  ph::DatasetOptions options;
  options.bins = 40;
  options.slices = 4;
  options.projections = 320;
  options.write_truth = false;
  const Dataset data(options);
  // A section whose dim_2 is 2, against the dataset's 4 slices; the test expects a warning for
  // each file replaced with it.
  DravoSection small;
  small.dim_1 = 40, small.dim_2 = 2;
  small.pixels.assign(80, 1000.0);
  // The indices count from 0, so index 7 is projection 8; 150 and 151 are next to each other.
  for (const int index : {7, 150, 151, 299})
    test::write_file(data.file(data.info.projection_files[std::size_t(index)]).string(),
                     dravo_encode(std::span(&small, 1)));
  test::write_file(data.file(data.info.projection_files[201]).string(), "{\nImage = 1;Dim");  // header cut short
  // The first round runs with every file present; the second removes one more file, and that
  // removal lasts.
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "a file missing at projection 231" : "no file missing");
    // Index 230 counts from 0, so it is projection 231, as the trace says.
    if (missing) fs::remove(data.file(data.info.projection_files[230]));
    // The reference is reset for each round, since the two rounds end differently.
    std::string console, volume;
    for (const char* threads : {"1", "2", "3"}) {
      const test::RunResult run = data.run({"-THREADS", threads});
      // A missing projection ends the run with exit code 2; unreadable ones only warn and the run
      // finishes with 0.
      EXPECT_EQ(run.exit_code, missing ? 2 : 0) << threads << " threads";
      const std::string transcript = test::mask_timing(run.output);
      for (const int index : {7, 150, 151, 201})
        EXPECT_NE(transcript.find("WARNING: Problem inputting from\n         " + data.info.projection_files[std::size_t(index)] + "\n"),
                  std::string::npos)
            << transcript;
      if (console.empty()) {
        console = transcript;
        // A failed run leaves no volume worth comparing, so only its transcript is checked.
        volume = missing ? "" : data.volume();
        continue;
      }
      EXPECT_EQ(transcript, console) << threads << " threads";
      if (!missing) {
        EXPECT_TRUE(data.volume() == volume) << threads << " threads";
      }
    }
  }
}

// Transcripts of small runs, with the timing figures masked. Set
// ZEF_UPDATE_GOLDEN=1 to rewrite them after a deliberate change; the
// rewritten cases are reported as skipped, not as passed.
struct TranscriptCase {
  const char* golden;
  // Edits the dataset's files before the runs, to cause the failure the golden file records.
  std::function<void(const Dataset&)> change;
  // The exit code expected on every thread count.
  int exit_code;
};

class RunTranscript : public testing::TestWithParam<TranscriptCase> {};

// The same transcript on one, two and three threads.
TEST_P(RunTranscript, MatchesGoldenOutput) {
  const TranscriptCase& c = GetParam();
  ph::DatasetOptions options;
  options.bins = 48;
  options.slices = 3;
  options.projections = 120;
  options.write_truth = false;
  const Dataset data(options);
  c.change(data);
  // ZEF_TEST_GOLDEN must be defined at compile time as the folder of the golden files.
  const fs::path golden = fs::path(ZEF_TEST_GOLDEN) / c.golden;
  // Only the variable's presence is tested, so any value, "0" included, turns on rewriting.
  const bool update = std::getenv("ZEF_UPDATE_GOLDEN") != nullptr;
  for (const char* threads : {"1", "2", "3"}) {
    const test::RunResult run = data.run({"-THREADS", threads});
    const std::string transcript = test::mask_timing(run.output);
    EXPECT_EQ(run.exit_code, c.exit_code) << threads << " threads";
    if (update) {
      // Written from one thread; a file compared with the text it was just
      // written from cannot differ.
      if (threads == std::string("1")) test::write_file(golden.string(), transcript);
      continue;
    }
    EXPECT_EQ(transcript, test::read_file(golden.string())) << "golden file " << golden << ", " << threads << " threads";
  }
  // Marking the test as skipped keeps a rewrite from being counted as a pass.
  if (update) GTEST_SKIP() << "ZEF_UPDATE_GOLDEN is set: rewrote " << golden << " without comparing";
}

// Projection 6 is image number 5.
void replace_projection(const Dataset& data, const std::string& bytes) {
  // replace_projection swaps out that file's bytes, keeping its name.
  test::write_file(data.file(data.info.projection_files[5]).string(), bytes);
}

// Expected exit codes: 0 for runs that go on after a warning, 1 for a refused parameter, 2 for
// failing projection input, 3 for failing flat field or background input.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunTranscript,
    testing::Values(
        TranscriptCase{"run_small.txt", [](const Dataset&) {}, 0},
        TranscriptCase{"run_missing_projection.txt",
                       [](const Dataset& d) { fs::remove(d.file(d.info.projection_files[5])); }, 2},
        TranscriptCase{"run_small_projection.txt",
                       [](const Dataset& d) {
                         DravoSection section;
                         section.dim_1 = 48, section.dim_2 = 2;
                         section.pixels.assign(96, 1000.0);
                         replace_projection(d, dravo_encode(std::span(&section, 1)));
                       },
                       0},
        TranscriptCase{"run_refused_header.txt",
                       [](const Dataset& d) {
                         DravoSection section;
                         section.dim_1 = 48, section.dim_2 = 3;
                         section.pixels.assign(144, 1000.0);
                         // Same size as the dataset's projections, but with an extra Compression
                         // header entry; the run is still expected to finish with 0.
                         section.extra = {{"Compression", "gzip"}};
                         replace_projection(d, dravo_encode(std::span(&section, 1)));
                       },
                       0},
        // Pixels that end before the header says: the run ends and says so.
        TranscriptCase{"run_short_projection_file.txt",
                       [](const Dataset& d) {
                         const fs::path projection = d.file(d.info.projection_files[5]);
                         // Removing the last 10 bytes leaves fewer pixels than the header
                         // announces.
                         fs::resize_file(projection, fs::file_size(projection) - 10);
                       },
                       2},
        TranscriptCase{"run_refused_parameter.txt", [](const Dataset& d) { d.set("FILE_INTERVAL", "0"); }, 1},
        TranscriptCase{"run_missing_flat_field.txt",
                       [](const Dataset& d) { fs::remove(d.file(d.info.flat_files[0])); }, 3},
        // Input that is not a regular file is refused as a file that cannot be opened.
        TranscriptCase{"run_background_device.txt", [](const Dataset& d) { d.set("BACKGROUND_FILE", "/dev/zero"); },
                       3},
        TranscriptCase{"run_flat_field_fifo.txt",
                       [](const Dataset& d) {
                         const fs::path flat = d.file(d.info.flat_files[0]);
                         fs::remove(flat);
                         // A failing ASSERT returns only from this lambda, so the runs would still
                         // go ahead without the fifo.
                         ASSERT_EQ(::mkfifo(flat.c_str(), 0600), 0);
                       },
                       3},
        TranscriptCase{"run_projection_folder.txt",
                       [](const Dataset& d) {
                         const fs::path projection = d.file(d.info.projection_files[5]);
                         fs::remove(projection);
                         // A folder with the projection's name stands where the file was; the run
                         // ends with exit code 2.
                         fs::create_directory(projection);
                       },
                       2}),
    [](const testing::TestParamInfo<TranscriptCase>& info) {
      std::string name = info.param.golden;
      // The test name is the golden file name up to its first '.', so run_small.txt gives
      // run_small.
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace zef
