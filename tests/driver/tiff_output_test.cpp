// OUTPUT_FORMAT = TIFF: a folder of one TIFF file per slice, read back by
// tifffile (Debian's python3-tifffile), the reader of another project.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/dataset.hpp"
#include "phantom/phantom.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
using test::Dataset;

void append(const Dataset& data, const std::string& line) {
  test::write_file(data.params(), test::read_file(data.params()) + line + "\n");
}

bool have_tifffile() {
  return fs::exists("/usr/bin/python3") &&
         test::run_command("/usr/bin/python3 -c 'import tifffile, numpy' 2>&1").exit_code == 0;
}

// Reads the folder FOLDER's slices in order with tifffile and prints, for
// the first, its type, shape, resolution and description; the stack goes
// to STACK as little-endian 32-bit reals or 16-bit integers.
const char* READ_STACK =
    "import numpy, os, sys, tifffile\n"
    "folder, stack = sys.argv[1], sys.argv[2]\n"
    "names = sorted(os.listdir(folder))\n"
    "print(len(names), names[0], names[-1])\n"
    "pages = []\n"
    "for n in names:\n"
    "    with tifffile.TiffFile(os.path.join(folder, n)) as t:\n"
    "        p = t.pages[0]\n"
    "        if n == names[0]:\n"
    "            x = p.tags['XResolution'].value\n"
    "            print(p.dtype, p.shape, round(x[0] / x[1], 3), p.tags['ResolutionUnit'].value.name)\n"
    "            print(p.description)\n"
    "        pages.append(p.asarray())\n"
    "a = numpy.stack(pages)\n"
    "a.astype('<' + a.dtype.str[1:]).tofile(stack)\n";

test::RunResult read_stack(const Dataset& data, const std::string& folder) {
  test::write_file(data.file("read_stack.py").string(), READ_STACK);
  return test::run_command("cd '" + data.dir.path().string() + "' && /usr/bin/python3 read_stack.py '" + folder +
                           "' stack.bin 2>&1");
}

std::string first_lines(const std::string& text, int count) {
  std::size_t end = 0;
  for (int i = 0; i < count && end != std::string::npos; ++i) end = text.find('\n', end == 0 ? 0 : end + 1);
  return text.substr(0, end);
}

class TiffOutput : public testing::Test {
 protected:
  TiffOutput() : data(test::run_options(32, 3, 20)) {}
  void SetUp() override {
    if (!have_tifffile()) GTEST_SKIP() << "no /usr/bin/python3 with tifffile and numpy";
    const test::RunResult raw = data.run();
    ASSERT_EQ(raw.exit_code, 0) << raw.output;
    raw_volume = data.volume();
    raw_info = test::read_file(data.file(data.info.output_file + ".info").string());
  }
  Dataset data;
  std::string raw_volume;
  std::string raw_info;
};

// 32-bit reals: the stack equals the raw volume; files named after the
// folder with five-digit slice numbers, resolution in pixels per cm from the
// 7.5 um pixels; nothing temporary is left.
TEST_F(TiffOutput, FloatSlicesReadByTifffileAreTheRawVolume) {
  append(data, "OUTPUT_FORMAT = TIFF");
  append(data, "OUTPUT_FILE = slices");
  const test::RunResult run = data.run();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const int num_z = data.info.region.num_z();
  const test::RunResult python = read_stack(data, "slices");
  ASSERT_EQ(python.exit_code, 0) << python.output;
  char last[32];
  std::snprintf(last, sizeof last, "slices_%05d.tif", num_z);
  EXPECT_EQ(first_lines(python.output, 3),
            std::to_string(num_z) + " slices_00001.tif " + last + "\nfloat32 (" +
                std::to_string(data.info.region.num_y()) + ", " + std::to_string(data.info.region.num_x()) +
                ") 1333.333 CENTIMETER\nzef_darez slice 1 of " + std::to_string(num_z) +
                ", linear attenuation in cm^-1");
  EXPECT_TRUE(test::read_file(data.file("stack.bin").string()) == raw_volume);
  EXPECT_EQ(test::read_file(data.file("slices.info").string()), raw_info);
  for (const char* left : {"slices.partial", "slices.raw.partial"}) EXPECT_FALSE(fs::exists(data.file(left))) << left;

  // A second run replaces the folder of the first as a whole: a slice that
  // the new volume lacks goes with it.
  test::write_file(data.file("slices/slices_00001.tif").string(), "old");
  test::write_file(data.file("slices/slices_00099.tif").string(), "old");
  const test::RunResult again = data.run();
  ASSERT_EQ(again.exit_code, 0) << again.output;
  const test::RunResult reread = read_stack(data, "slices");
  ASSERT_EQ(reread.exit_code, 0) << reread.output;
  EXPECT_TRUE(test::read_file(data.file("stack.bin").string()) == raw_volume);
  EXPECT_FALSE(fs::exists(data.file("slices/slices_00099.tif")));
  for (const char* left : {"slices.partial", "slices.partial.old"}) EXPECT_FALSE(fs::exists(data.file(left))) << left;
}

// TIFF_16BIT_RANGE: every slice on the one scale, stated in the info file
// and in each file's description; values outside the range are clipped.
TEST_F(TiffOutput, SixteenBitSlicesUseTheOneGivenScale) {
  append(data, "OUTPUT_FORMAT = TIFF");
  append(data, "OUTPUT_FILE = slices");
  append(data, "TIFF_16BIT_RANGE = -0.5 2");
  const test::RunResult run = data.run();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const test::RunResult python = read_stack(data, "slices");
  ASSERT_EQ(python.exit_code, 0) << python.output;
  const std::string scale = "16-bit value v stands for -0.5 + v * (2 - -0.5) / 65535 cm^-1";
  EXPECT_NE(python.output.find("uint16 ("), std::string::npos) << python.output;
  EXPECT_NE(python.output.find("linear attenuation in cm^-1; " + scale), std::string::npos) << python.output;
  EXPECT_EQ(test::read_file(data.file("slices.info").string()),
            raw_info + "! TIFF_16BIT_RANGE = -0.5 2: " + scale + "\n");
  // The expected integers from the raw volume, by numpy.
  test::write_file(data.file("expect.py").string(),
                   "import numpy\n"
                   "v = numpy.fromfile('" + data.info.output_file + "', dtype='<f4').astype(numpy.float64)\n"
                   "s = numpy.clip(numpy.floor((v + 0.5) / 2.5 * 65535 + 0.5), 0, 65535)\n"
                   "got = numpy.fromfile('stack.bin', dtype='<u2')\n"
                   "print(int(numpy.abs(s - got).max()), int(got.min()), int(got.max()) > 0)\n");
  const test::RunResult check =
      test::run_command("cd '" + data.dir.path().string() + "' && /usr/bin/python3 expect.py 2>&1");
  EXPECT_EQ(check.output, "0 0 True\n");
}

// Refusals before anything is read or written: exit 1, one ERROR line, the
// earlier files untouched.
struct RefusalCase {
  const char* name;
  std::vector<const char*> lines;  // added to the parameter file
  const char* error;
};

class TiffRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(TiffRefusals, RefusedBeforeAnythingIsWritten) {
  const RefusalCase& c = GetParam();
  const Dataset data(test::run_options(32, 3, 20));
  fs::create_directory(data.file("slices"));
  test::write_file(data.file("slices/notes.txt").string(), "the user's");
  for (const char* line : c.lines) append(data, line);
  const test::RunResult run = data.run();
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
  EXPECT_EQ(test::read_file(data.file("slices/notes.txt").string()), "the user's");
  EXPECT_FALSE(fs::exists(data.file("slices.partial")));
  EXPECT_FALSE(fs::exists(data.file(data.info.output_file)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiffRefusals,
    testing::Values(
        RefusalCase{"range_without_tiff", {"TIFF_16BIT_RANGE = 0 1"},
                    "ERROR: TIFF_16BIT_RANGE = 0 1 is given without OUTPUT_FORMAT = TIFF"},
        RefusalCase{"range_reversed", {"OUTPUT_FORMAT = TIFF", "TIFF_16BIT_RANGE = 1 0"},
                    "ERROR: TIFF_16BIT_RANGE = 1 0: two numbers MIN MAX (cm^-1) with MIN < MAX are needed"},
        RefusalCase{"range_one_number", {"OUTPUT_FORMAT = TIFF", "TIFF_16BIT_RANGE = 1"},
                    "ERROR: TIFF_16BIT_RANGE = 1: two numbers"},
        RefusalCase{"range_not_finite", {"OUTPUT_FORMAT = TIFF", "TIFF_16BIT_RANGE = 0 inf"},
                    "ERROR: TIFF_16BIT_RANGE = 0 inf: two numbers"},
        RefusalCase{"range_trailing_words", {"OUTPUT_FORMAT = TIFF", "TIFF_16BIT_RANGE = 0 1 cm"},
                    "ERROR: TIFF_16BIT_RANGE = 0 1 cm: two numbers"},
        RefusalCase{"folder_of_other_files", {"OUTPUT_FORMAT = TIFF", "OUTPUT_FILE = slices"},
                    "ERROR: OUTPUT_FILE = slices: "}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
