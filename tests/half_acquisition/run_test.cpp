// zef_darez on half-acquisition scans: the whole doubled disc reconstructed,
// the refusals, and files without the keyword untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/dataset.hpp"

namespace zef {
namespace {

namespace ph = phantom;

// 240 projections over 360 degrees put opposite projections 120 steps apart, which is the number
// of joined lines the INFO message reports.
ph::DatasetOptions half_scan(double axis, ph::AxisOrientation orientation = ph::AxisOrientation::vertical) {
  ph::DatasetOptions o;
  o.bins = 64;
  o.slices = 4;
  o.projections = 240;
  o.angular_range_deg = 360.0;
  o.axis = axis;
  o.orientation = orientation;
  o.half_acquisition = true;
  return o;
}

TEST(HalfAcquisitionRun, ReconstructsTheWholeDoubledDisc) {
  struct Case {
    const char* name;
    double axis;
    ph::AxisOrientation orientation;
  };
  const Case cases[] = {
      {"axis_near_first_bin", 6.4, ph::AxisOrientation::vertical},
      {"axis_near_last_bin", 58.0, ph::AxisOrientation::vertical},
      {"horizontal_axis", 7.5, ph::AxisOrientation::horizontal},
  };
  for (const Case& c : cases) {
    const test::Dataset data(half_scan(c.axis, c.orientation));
    const test::RunResult r = data.run();
    ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("INFO: Half acquisition: projections 180 degrees apart joined into 120 lines of "),
              std::string::npos)
        << r.output;
    const ph::CompareResult result = data.compare();
    // The doubled disc reaches about W - A from the axis: far more voxels
    // than the disc of radius min(A, W - A) of the detector line alone.
    const double radius = 64.0 - std::min(c.axis, 64.0 - c.axis) - 2.5;
    EXPECT_TRUE(double(result.voxels_compared) > 0.5 * std::numbers::pi * radius * radius * 4) << c.name;
    ASSERT_GE(result.regions.size(), 3u) << c.name;
    // Each region of the phantom must come back within 2 percent of its true value.
    for (const ph::RegionFigures& region : result.regions)
      EXPECT_TRUE(std::abs(region.deviation_percent) < 2.0) << c.name << ": " << region.true_value << " "
                                                            << region.deviation_percent;
  }
}

TEST(HalfAcquisitionRun, RefusesScansThatCannotBeJoined) {
  ph::DatasetOptions o = test::run_options(64, 2, 90);
  const test::Dataset data(o);
  // The keyword is added to a scan that covers 180 degrees, as the expected error shows, so the
  // run must stop with exit code 1.
  test::write_file(data.params(), test::read_file(data.params()) + "HALF_ACQUISITION = YES\n");
  const test::RunResult r = data.run();
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("ERROR: HALF_ACQUISITION = YES: half acquisition needs projections over 360 degrees; "
                          "these cover 180.00\n"),
            std::string::npos)
      << r.output;
  // A refused run writes no output volume.
  EXPECT_FALSE(std::filesystem::exists(data.file(data.info.output_file)));
}

TEST(HalfAcquisitionRun, NoKeywordOrNoGivesTheSameBytesAndConsoleAsBefore) {
  ph::DatasetOptions o = test::run_options(64, 2, 90);
  const test::Dataset data(o);
  const test::RunResult before = data.run();
  ASSERT_EQ(before.exit_code, 0) << before.output;
  const std::string volume = data.volume();
  std::string text = test::read_file(data.params());
  // Adding HALF_ACQUISITION = NO must change neither the console, timings aside, nor a single byte
  // of the volume.
  test::write_file(data.params(), text + "HALF_ACQUISITION = NO\n");
  const test::RunResult after = data.run();
  ASSERT_EQ(after.exit_code, 0) << after.output;
  EXPECT_EQ(test::mask_timing(after.output), test::mask_timing(before.output));
  EXPECT_EQ(data.volume(), volume);
}

}  // namespace
}  // namespace zef
