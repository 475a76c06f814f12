// Runs whose projections come from one HDF5 scan file (INPUT_FILE): the same
// phantom as numbered files, DXchange and NXtomo, and files that are wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/dataset.hpp"
#include "driver/run_program.hpp"
#include "phantom/compare.hpp"
#include "phantom/hdf5_writer.hpp"
#include "phantom/phantom.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
namespace ph = zef::phantom;
using test::Dataset;

test::RunResult run_file(const Dataset& data, const std::string& params, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {params};
  args.insert(args.end(), extra.begin(), extra.end());
  return test::run_program(data.dir.path(), args);
}

// Sets KEYWORD = VALUE in the parameter file NAME of DATA (the last line of a
// keyword counts).
void append(const Dataset& data, const std::string& name, const std::string& line) {
  const std::string file = data.file(name).string();
  test::write_file(file, test::read_file(file) + line + "\n");
}

struct LayoutCase {
  const char* name;
  ph::AxisOrientation orientation;
  ph::PixelType pixels;
  int oversampling;
  int budget_mib;
  int projections;
  const char* extra;  // a parameter line added to the scan files' parameters
  const char* threads;
  int first_slice;  // rows (or columns) read from an offset into the frame
};

class Layouts : public testing::TestWithParam<LayoutCase> {};

// The numbered files, the DXchange file and the NXtomo file (with flats
// before and after and an invalid frame) of one phantom give the same volume
// to the byte.
TEST_P(Layouts, EveryLayoutGivesTheVolumeOfTheNumberedFiles) {
  const LayoutCase& c = GetParam();
  ph::DatasetOptions options = test::run_options(48, 6, c.projections, c.budget_mib, c.orientation);
  options.pixel_type = c.pixels;
  options.oversampling = c.oversampling;
  options.first_slice = c.first_slice;
  options.hdf5 = true;
  const Dataset data(options);
  const test::RunResult numbered = data.run({"-THREADS", "2"});
  ASSERT_EQ(numbered.exit_code, 0) << numbered.output;
  const std::string expected = data.volume();
  for (const std::string& params : {data.info.dxchange_params, data.info.nxtomo_params}) {
    if (*c.extra != '\0') append(data, params, c.extra);
    const test::RunResult scan = run_file(data, params, {"-THREADS", c.threads});
    ASSERT_EQ(scan.exit_code, 0) << scan.output;
    const std::string volume = params == data.info.dxchange_params ? "volume_dxchange.raw" : "volume_nxtomo.raw";
    EXPECT_TRUE(test::read_file(data.file(volume).string()) == expected) << params << " gives another volume";
    EXPECT_EQ(test::read_file(data.file(volume + ".info").string()),
              test::read_file(data.file(data.info.output_file + ".info").string()));
    EXPECT_NE(scan.output.find("are those of ANGLE_OFFSET and ANGLE_BETWEEN_PROJECTIONS: evenly spaced"),
              std::string::npos)
        << scan.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Layouts,
    testing::Values(LayoutCase{"vertical_u16_from_slice_3", ph::AxisOrientation::vertical, ph::PixelType::u16, 0, 64, 60, "", "1", 3},
                    LayoutCase{"horizontal_float_from_slice_2", ph::AxisOrientation::horizontal, ph::PixelType::float32, 1, 64,
                               60, "", "2", 2},
                    LayoutCase{"oversampled_median", ph::AxisOrientation::vertical, ph::PixelType::u16, 3, 64, 60,
                               "FLAT_AVERAGE = MEDIAN", "2", 1}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct AngleCase {
  const char* name;
  double range_deg;
  int projections;
  std::vector<int> drop;
  bool step_given;  // ANGLE_BETWEEN_PROJECTIONS left in the parameter file
};

class IrregularAngles : public testing::TestWithParam<AngleCase> {};

// Projections at the angles the file gives: a gap where a projection is
// missing, a 360 degree scan. The uniform regions come out within 1 % of
// their true attenuation, as for evenly spaced numbered files.
TEST_P(IrregularAngles, AgreeWithTheTrueVolume) {
  const AngleCase& c = GetParam();
  ph::DatasetOptions options;
  options.bins = 96;
  options.slices = 2;
  options.projections = c.projections;
  options.angular_range_deg = c.range_deg;
  options.hdf5 = true;
  options.hdf5_drop = c.drop;
  const Dataset data(options);
  if (!c.step_given) {
    const std::string file = data.file(data.info.dxchange_params).string();
    const std::string text = test::read_file(file);
    const std::regex step("\nANGLE_BETWEEN_PROJECTIONS = [^\n]*");
    ASSERT_TRUE(std::regex_search(text, step));
    test::write_file(file, std::regex_replace(text, step, ""));
  }
  const test::RunResult run = run_file(data, data.info.dxchange_params);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("INFO: Every projection is back-projected at its own angle from scan_dxchange.h5"),
            std::string::npos)
      << run.output;
  const ph::CompareResult result =
      ph::compare_files(data.file("volume_dxchange.raw"), data.file(data.info.truth_file),
                        ph::geometry_from_parameters(data.file(data.info.dxchange_params)));
  ASSERT_GE(result.regions.size(), 3u);
  float largest = 0.0f;
  for (const auto& region : result.regions) {
    EXPECT_LT(std::abs(region.deviation_percent), 1.0) << "true value " << region.true_value;
    largest = std::max(largest, region.true_value);
  }
  EXPECT_LT(result.mean_abs_error, 0.03 * largest) << "edges included";
}

INSTANTIATE_TEST_SUITE_P(Runs, IrregularAngles,
                         testing::Values(AngleCase{"missing_projection", 180.0, 150, {41}, true},
                                         AngleCase{"full_turn", 360.0, 300, {}, false}),
                         [](const testing::TestParamInfo<AngleCase>& info) { return std::string(info.param.name); });

// A file written wrong on purpose: what is in it and the line that names it.
struct BadCase {
  const char* name;
  const char* layout;  // INPUT_LAYOUT, or "" to recognise it
  // Datasets of the bad file beside those of a good DXchange scan of 32 x 2
  // pixels and 20 projections (a dataset of the same path replaces the good one).
  std::vector<ph::Hdf5Dataset> datasets;
  const char* extra;  // a parameter line
  const char* error;  // the ERROR line, whole
};

std::vector<double> filled(std::size_t count, double value) { return std::vector<double>(count, value); }

ph::Hdf5Dataset frames(const char* path, std::uint64_t count, std::uint64_t rows = 2, std::uint64_t columns = 32) {
  return {path, {count, rows, columns}, ph::Hdf5Type::u16, filled(count * rows * columns, 1000.0), ""};
}

std::vector<double> angles(int count) {
  std::vector<double> a;
  for (int i = 0; i < count; ++i) a.push_back(9.0 * i);
  return a;
}

std::vector<BadCase> bad_cases() {
  const ph::Hdf5Dataset theta{"/exchange/theta", {20}, ph::Hdf5Type::f64, angles(20), ""};
  std::vector<double> not_finite = angles(20);
  not_finite[2] = std::nan("");
  std::vector<double> keys = filled(22, 0.0);
  keys[0] = 1.0;
  keys[1] = 5.0;
  return {
      {"data_missing", "DXCHANGE", {theta}, "", "ERROR: bad.h5, dataset /exchange/data: missing"},
      {"nothing_known", "", {theta}, "",
       "ERROR: bad.h5: neither dataset /exchange/data (DXchange) nor /entry/instrument/detector/data (NXtomo) is "
       "present"},
      {"data_of_rank_2", "",
       {{"/exchange/data", {20, 64}, ph::Hdf5Type::u16, filled(20 * 64, 1.0), ""}},
       "",
       "ERROR: bad.h5, dataset /exchange/data: rank 2, expected 3"},
      {"flats_of_another_shape", "", {frames("/exchange/data", 20), frames("/exchange/data_white", 1, 2, 31)}, "",
       "ERROR: bad.h5, dataset /exchange/data_white: frames of 31 x 2 pixels, the projections (bad.h5, dataset "
       "/exchange/data) of 32 x 2"},
      {"angle_count", "",
       {frames("/exchange/data", 20), {"/exchange/theta", {19}, ph::Hdf5Type::f64, angles(19), ""}},
       "",
       "ERROR: bad.h5, dataset /exchange/theta: 19 angles for 20 projections"},
      {"angle_not_finite", "",
       {frames("/exchange/data", 20), {"/exchange/theta", {20}, ph::Hdf5Type::f64, not_finite, ""}},
       "",
       "ERROR: bad.h5, dataset /exchange/theta: angle 3 is not finite"},
      {"angle_units", "",
       {frames("/exchange/data", 20), {"/exchange/theta", {20}, ph::Hdf5Type::f64, angles(20), "grad"}},
       "",
       "ERROR: bad.h5, dataset /exchange/theta: units \"grad\" are neither degrees nor radians"},
      {"width_disagrees", "", {frames("/exchange/data", 20)}, "NUM_IMAGE_1 = 31",
       "ERROR: NUM_IMAGE_1 = 31: the projections of bad.h5 have 32 columns"},
      {"image_key_of_5", "NXTOMO",
       {frames("/entry/instrument/detector/data", 22),
        {"/entry/instrument/detector/image_key", {22}, ph::Hdf5Type::i32, keys, ""}},
       "",
       "ERROR: bad.h5, dataset /entry/instrument/detector/image_key: key of frame 2 is not 0, 1, 2 or 3"},
      {"image_key_missing", "NXTOMO", {frames("/entry/instrument/detector/data", 22)}, "",
       "ERROR: bad.h5, dataset /entry/instrument/detector/image_key: missing"},
  };
}

class BadInput : public testing::TestWithParam<BadCase> {};

// One ERROR line naming the file and dataset, exit code 1, nothing written.
TEST_P(BadInput, IsRefusedWithOneLineBeforeAnythingIsWritten) {
  const BadCase& c = GetParam();
  const Dataset data(test::run_options(32, 2, 20));
  ph::write_hdf5_file(data.file("bad.h5"), c.datasets);
  append(data, data.info.params_file, "INPUT_FILE = bad.h5");
  if (*c.layout != '\0') append(data, data.info.params_file, std::string("INPUT_LAYOUT = ") + c.layout);
  if (*c.extra != '\0') append(data, data.info.params_file, c.extra);
  const test::RunResult run = data.run();
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find(std::string(c.error) + "\n"), std::string::npos) << run.output;
  std::size_t errors = 0;
  for (std::size_t at = run.output.find("ERROR: "); at != std::string::npos; at = run.output.find("ERROR: ", at + 1))
    ++errors;
  EXPECT_EQ(errors, 1u) << run.output;
  EXPECT_FALSE(fs::exists(data.file(data.info.output_file)));
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::ValuesIn(bad_cases()),
                         [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Files that are not whole HDF5 files: text, and a scan cut short.
TEST(ScanFile, NotHdf5AndTruncatedFilesAreRefused) {
  ph::DatasetOptions options = test::run_options(32, 2, 20);
  options.hdf5 = true;
  const Dataset data(options);
  test::write_file(data.file("text.h5").string(), "not an HDF5 file\n");
  const std::string scan = test::read_file(data.file(data.info.dxchange_file).string());
  test::write_file(data.file("cut.h5").string(), scan.substr(0, scan.size() / 2));
  for (const auto& [file, error] : {std::pair<std::string, std::string>{"text.h5", "ERROR: text.h5: not an HDF5 file"},
                                    {"cut.h5", "ERROR: cut.h5: cannot be opened as an HDF5 file (truncated or damaged)"},
                                    {"none.h5", "ERROR: none.h5: not found or not a regular file"}}) {
    append(data, data.info.dxchange_params, "INPUT_FILE = " + file);
    const test::RunResult run = run_file(data, data.info.dxchange_params);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(error + "\n"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(data.file("volume_dxchange.raw")));
  }
}

// A file on which the HDF5 library itself crashes (here: a group's local heap
// placed in the library's temporary address space) is refused with one line,
// not a crash of the run.
// (Under a sanitizer the probing process ends by the sanitizer's exit
// instead of the signal; the line then names the exit code.)
TEST(ScanFile, AFileTheLibraryCrashesOnIsRefused) {
  const Dataset data(test::run_options(32, 2, 20));
  fs::copy_file(fs::path(ZEF_HDF5_LIBRARY_FAULTS) / "local_heap_in_temporary_space.h5", data.file("faulty.h5"));
  append(data, data.info.params_file, "INPUT_FILE = faulty.h5");
  const test::RunResult run = data.run();
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("ERROR: faulty.h5: damaged: the HDF5 library stopped on it ("), std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(data.file(data.info.output_file)));
}

// The scan file is an input: a volume that would overwrite it is refused.
TEST(ScanFile, AVolumeThatWouldOverwriteTheScanIsRefused) {
  ph::DatasetOptions options = test::run_options(32, 2, 20);
  options.hdf5 = true;
  const Dataset data(options);
  const std::string before = test::read_file(data.file(data.info.dxchange_file).string());
  append(data, data.info.dxchange_params, "OUTPUT_FILE = ./" + data.info.dxchange_file);
  const test::RunResult run = run_file(data, data.info.dxchange_params);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("the same file as the input file scan_dxchange.h5"), std::string::npos) << run.output;
  EXPECT_TRUE(test::read_file(data.file(data.info.dxchange_file).string()) == before);
}

// A multi-page TIFF file (INPUT_FILE) written by another program (libtiff's
// tiffcp) from the phantom's TIFF series, with flats and darks in files of
// their own, gives the volume of the numbered files to the byte; pages that
// do not fit are refused before anything is written, and a page that cannot
// be read ends the run.
struct StackCase {
  const char* name;
  ph::PixelType pixels;  // 16-bit LZW strips or 32-bit Deflate tiles
  int budget_mib;        // 1: several passes
  const char* threads;
};

class TiffStack : public testing::TestWithParam<StackCase> {};

bool have_tiffcp() { return test::run_command("command -v tiffcp >/dev/null 2>&1").exit_code == 0; }

// Joins FILES of DATA's folder into the multi-page file NAME.
void join_pages(const Dataset& data, const std::vector<std::string>& files, const std::string& name) {
  std::string command = "cd '" + data.dir.path().string() + "' && tiffcp";
  for (const std::string& f : files) command += " '" + f + "'";
  const test::RunResult run = test::run_command(command + " '" + name + "' 2>&1");
  ASSERT_EQ(run.exit_code, 0) << run.output;
}

std::string stack_params(const Dataset& data, const std::string& stack, const std::string& flats,
                         const std::string& darks) {
  return test::read_file(data.file(data.info.dxchange_params).string()) + "INPUT_FILE = " + stack +
         "\nINPUT_FLATS_FILE = " + flats + "\nINPUT_DARKS_FILE = " + darks + "\nOUTPUT_FILE = volume_stack.raw\n";
}

TEST_P(TiffStack, GivesTheVolumeOfTheNumberedFiles) {
  if (!have_tiffcp()) GTEST_SKIP() << "no tiffcp (libtiff-tools)";
  const StackCase& c = GetParam();
  ph::DatasetOptions options = test::run_options(40, 6, 24, c.budget_mib);
  options.pixel_type = c.pixels;
  options.tiff = true;
  options.hdf5 = true;
  const Dataset data(options);
  const test::RunResult numbered = data.run();
  ASSERT_EQ(numbered.exit_code, 0) << numbered.output;
  std::vector<std::string> pages;
  for (const std::string& f : data.info.projection_files) pages.push_back(f + ".tif");
  join_pages(data, pages, "stack.tif");
  join_pages(data, {data.info.flat_files.front() + ".tif"}, "flats.tif");
  join_pages(data, {data.info.background_file + ".tif"}, "darks.tif");
  test::write_file(data.file("stack.par").string(), stack_params(data, "stack.tif", "flats.tif", "darks.tif"));
  const test::RunResult stack = run_file(data, "stack.par", {"-THREADS", c.threads});
  ASSERT_EQ(stack.exit_code, 0) << stack.output;
  EXPECT_NE(stack.output.find("INFO: Input file stack.tif: multi-page TIFF layout (recognised), 24 projections of "
                              "40 x 6 pixels, 1 flat (1 group), 1 dark\n"),
            std::string::npos)
      << stack.output;
  EXPECT_TRUE(test::read_file(data.file("volume_stack.raw").string()) == data.volume());
}

INSTANTIATE_TEST_SUITE_P(Runs, TiffStack,
                         testing::Values(StackCase{"u16_strips", ph::PixelType::u16, 64, "1"},
                                         StackCase{"float_tiles_passes", ph::PixelType::float32, 1, "2"}),
                         [](const testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

TEST(TiffStackInput, PagesThatDoNotFitAreRefusedAndADamagedPageEndsTheRun) {
  if (!have_tiffcp()) GTEST_SKIP() << "no tiffcp (libtiff-tools)";
  ph::DatasetOptions options = test::run_options(32, 3, 12);
  options.tiff = true;
  options.hdf5 = true;
  const Dataset data(options);
  std::vector<std::string> pages;
  for (const std::string& f : data.info.projection_files) pages.push_back(f + ".tif");
  join_pages(data, pages, "stack.tif");
  join_pages(data, {data.info.flat_files.front() + ".tif"}, "flats.tif");
  join_pages(data, {data.info.background_file + ".tif"}, "darks.tif");
  // A page of another size, from a second phantom of a wider line.
  ph::DatasetOptions wide_options = test::run_options(36, 3, 12);
  wide_options.tiff = true;
  const Dataset wide(wide_options);
  fs::copy_file(wide.file(wide.info.flat_files.front() + ".tif"), data.file("wide.tif"));
  std::vector<std::string> mixed = pages;
  mixed[4] = "wide.tif";
  join_pages(data, mixed, "mixed.tif");
  join_pages(data, {"wide.tif"}, "wide_flats.tif");

  struct Refusal {
    std::string stack, flats, extra, error;
  };
  const Refusal refusals[] = {
      {"mixed.tif", "flats.tif", "", "ERROR: mixed.tif: page 5 is 36 x 3 pixels, page 1 32 x 3"},
      {"stack.tif", "wide_flats.tif", "", "ERROR: wide_flats.tif: flats of 36 x 3 pixels, the projections of 32 x 3"},
      {"stack.tif", "flats.tif", "INPUT_LAYOUT = DXCHANGE\n",
       "ERROR: INPUT_LAYOUT = DXCHANGE is for HDF5 scan files; stack.tif is a TIFF file"},
      {"stack.tif", data.info.dxchange_file, "",
       "ERROR: " + data.info.dxchange_file +
           ": not a TIFF file; the flats and darks of a multi-page TIFF (stack.tif) are multi-page TIFF files"},
  };
  for (const Refusal& r : refusals) {
    test::write_file(data.file("stack.par").string(), stack_params(data, r.stack, r.flats, "darks.tif") + r.extra);
    const test::RunResult run = run_file(data, "stack.par");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(r.error + "\n"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(data.file("volume_stack.raw"))) << r.error;
  }

  // Every strip of the stack's last page placed past the end of the file.
  std::string bytes = test::read_file(data.file("stack.tif").string());
  test::tiff_strips_past_end(bytes, true);
  test::write_file(data.file("stack.tif").string(), bytes);
  test::write_file(data.file("volume_stack.raw").string(), "earlier");
  test::write_file(data.file("stack.par").string(), stack_params(data, "stack.tif", "flats.tif", "darks.tif"));
  const test::RunResult run = run_file(data, "stack.par");
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_NE(run.output.find("ERROR: Problem reading projection 12 from stack.tif (strip "), std::string::npos)
      << run.output;
  EXPECT_EQ(test::read_file(data.file("volume_stack.raw").string()), "earlier");
}

// Python with h5py (Debian's python3-h5py), or nothing.
bool have_h5py() {
  return fs::exists("/usr/bin/python3") && test::run_command("/usr/bin/python3 -c 'import h5py' 2>&1").exit_code == 0;
}

// A scan written by another library (h5py), its projections compressed
// (deflate, one projection per chunk): the same volume as the numbered files.
// Then one chunk damaged: the run stops at that projection with one ERROR
// line naming the file and dataset, exit code 2, the earlier volume kept.
TEST(ScanFile, CompressedScanOfAnotherWriterAndADamagedChunk) {
  if (!have_h5py()) GTEST_SKIP() << "no /usr/bin/python3 with h5py";
  ph::DatasetOptions options = test::run_options(32, 2, 20);
  options.hdf5 = true;
  const Dataset data(options);
  ASSERT_EQ(data.run().exit_code, 0);
  test::write_file(data.file("compress.py").string(),
                   "import h5py\n"
                   "src = h5py.File('scan_dxchange.h5', 'r')\n"
                   "with h5py.File('packed.h5', 'w') as out:\n"
                   "    for name in ('data', 'data_white', 'data_dark'):\n"
                   "        d = src['exchange/' + name]\n"
                   "        out.create_dataset('exchange/' + name, data=d[...], chunks=(1,) + d.shape[1:],\n"
                   "                           compression='gzip')\n"
                   "    out['exchange/theta'] = src['exchange/theta'][...]\n");
  test::write_file(data.file("damage.py").string(),
                   "import h5py\n"
                   "with h5py.File('packed.h5', 'r') as f:\n"
                   "    info = f['exchange/data'].id.get_chunk_info(9)\n"
                   "with open('packed.h5', 'r+b') as f:\n"
                   "    f.seek(info.byte_offset + 2)\n"
                   "    f.write(b'\\xff' * (info.size - 4))\n");
  const std::string folder = "cd '" + data.dir.path().string() + "' && ";
  const test::RunResult packed = test::run_command(folder + "/usr/bin/python3 compress.py 2>&1");
  ASSERT_EQ(packed.exit_code, 0) << packed.output;
  append(data, data.info.dxchange_params, "INPUT_FILE = packed.h5");
  const test::RunResult run = run_file(data, data.info.dxchange_params);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(test::read_file(data.file("volume_dxchange.raw").string()) == data.volume());

  const test::RunResult damaged = test::run_command(folder + "/usr/bin/python3 damage.py 2>&1");
  ASSERT_EQ(damaged.exit_code, 0) << damaged.output;
  test::write_file(data.file("volume_dxchange.raw").string(), "earlier volume");
  const test::RunResult failed = run_file(data, data.info.dxchange_params);
  EXPECT_EQ(failed.exit_code, 2) << failed.output;
  EXPECT_NE(failed.output.find("ERROR: Problem reading projection 10 from packed.h5, dataset /exchange/data "
                               "(truncated or damaged)\n"),
            std::string::npos)
      << failed.output;
  EXPECT_EQ(test::read_file(data.file("volume_dxchange.raw").string()), "earlier volume");
  EXPECT_FALSE(fs::exists(data.file("volume_dxchange.raw.partial")));
}

// OUTPUT_FORMAT = RAW: a MetaImage header beside the volume, which a reader
// that is not ours (numpy, driven by the header's fields) turns into the
// volume. Without the keyword no header is written.
TEST(OutputFormat, RawWritesAMetaImageHeaderBesideTheVolume) {
  const Dataset data(test::run_options(32, 3, 20));
  ASSERT_EQ(data.run().exit_code, 0);
  EXPECT_FALSE(fs::exists(data.file("volume.raw.mhd")));
  append(data, data.info.params_file, "OUTPUT_FORMAT = RAW");
  const test::RunResult run = data.run();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const ph::VoxelRegion& r = data.info.region;
  EXPECT_EQ(test::read_file(data.file("volume.raw.mhd").string()),
            "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
            "CompressedData = False\nDimSize = " +
                std::to_string(r.num_x()) + " " + std::to_string(r.num_y()) + " " + std::to_string(r.num_z()) +
                "\nElementSpacing = 0.0075 0.0075 0.0075\nElementType = MET_FLOAT\n"
                "ElementDataFile = volume.raw\n");
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  test::write_file(data.file("read_mhd.py").string(),
                   "import numpy, sys\n"
                   "h = dict(l.split(' = ', 1) for l in open('volume.raw.mhd').read().splitlines())\n"
                   "assert h['ElementType'] == 'MET_FLOAT'\n"
                   "order = '>' if h['BinaryDataByteOrderMSB'] == 'True' else '<'\n"
                   "dims = [int(v) for v in h['DimSize'].split()]\n"
                   "v = numpy.fromfile(h['ElementDataFile'], dtype=order + 'f4').reshape(dims[::-1])\n"
                   "v.astype('<f4').tofile('from_mhd.raw')\n");
  const test::RunResult python = test::run_command("cd '" + data.dir.path().string() + "' && /usr/bin/python3 read_mhd.py 2>&1");
  if (python.output.find("No module named") != std::string::npos) GTEST_SKIP() << python.output;
  ASSERT_EQ(python.exit_code, 0) << python.output;
  EXPECT_TRUE(test::read_file(data.file("from_mhd.raw").string()) == data.volume());
}

// OUTPUT_FORMAT = HDF5: /exchange/data (slices x rows x columns) read back by
// h5py equals the raw volume, /process/parameters holds the parameter file;
// no temporary file is left.
TEST(OutputFormat, Hdf5VolumeReadByH5pyIsTheRawVolume) {
  if (!have_h5py()) GTEST_SKIP() << "no /usr/bin/python3 with h5py";
  const Dataset data(test::run_options(32, 3, 20));
  ASSERT_EQ(data.run().exit_code, 0);
  append(data, data.info.params_file, "OUTPUT_FORMAT = HDF5");
  append(data, data.info.params_file, "OUTPUT_FILE = volume.h5");
  const test::RunResult run = data.run();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const ph::VoxelRegion& r = data.info.region;
  test::write_file(data.file("read_h5.py").string(),
                   "import h5py\n"
                   "with h5py.File('volume.h5', 'r') as f:\n"
                   "    d = f['exchange/data']\n"
                   "    print(d.shape, d.dtype, d.attrs['axes'], d.attrs['units'], list(d.attrs['voxel_size']))\n"
                   "    d[...].astype('<f4').tofile('from_h5.raw')\n"
                   "    open('from_h5.par', 'wb').write(f['process/parameters'][()])\n");
  const test::RunResult python =
      test::run_command("cd '" + data.dir.path().string() + "' && /usr/bin/python3 read_h5.py 2>&1");
  ASSERT_EQ(python.exit_code, 0) << python.output;
  EXPECT_EQ(python.output, "(" + std::to_string(r.num_z()) + ", " + std::to_string(r.num_y()) + ", " +
                               std::to_string(r.num_x()) +
                               ") float32 b'z:y:x' b'cm^-1' [0.007499999810534064, 0.007499999810534064, "
                               "0.007499999810534064]\n");
  EXPECT_TRUE(test::read_file(data.file("from_h5.raw").string()) == data.volume());
  // The parameter file that made the volume travels with it.
  EXPECT_EQ(test::read_file(data.file("from_h5.par").string()), test::read_file(data.file(data.info.params_file).string()));
  EXPECT_EQ(test::read_file(data.file("volume.h5.info").string()), test::read_file(data.file("volume.raw.info").string()));
  for (const char* left : {"volume.h5.partial", "volume.h5.h5.partial"}) EXPECT_FALSE(fs::exists(data.file(left))) << left;
}

}  // namespace
}  // namespace zef
