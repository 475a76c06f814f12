#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "phantom/compare.hpp"
#include "phantom/phantom.hpp"
#include "support/test_support.hpp"

namespace zef::phantom {
namespace {

// Two slices of 40 x 40 voxels, both alike:
// - block 1, true 2.0, columns and rows 15..24 (0-based): reconstructed 2.1
//   on its 4 x 4 core (3 voxels in from its edge), 1.0 on the rest;
// - block 2, true 4.0, columns 28..37, rows 16..23: reconstructed 3.8;
// - block 3, true 7.0, columns and rows 0..3, in a corner, never in the disc;
// - one voxel of true 0 reconstructed as 0.5.
struct Pair {
  VolumeDims dims{40, 40, 2};
  std::vector<float> truth = std::vector<float>(40 * 40 * 2, 0.0f);
  std::vector<float> recon = std::vector<float>(40 * 40 * 2, 0.0f);
  Pair() {
    for (int z = 0; z < 2; ++z) {
      const auto set = [&](int x0, int x1, int y0, int y1, float t, float r) {
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x) {
            truth[static_cast<std::size_t>(z * 1600 + y * 40 + x)] = t;
            recon[static_cast<std::size_t>(z * 1600 + y * 40 + x)] = r;
          }
      };
      set(15, 24, 15, 24, 2.0f, 1.0f);
      set(18, 21, 18, 21, 2.0f, 2.1f);
      set(28, 37, 16, 23, 4.0f, 3.8f);
      set(0, 3, 0, 3, 7.0f, 0.0f);
      set(20, 20, 5, 5, 0.0f, 0.5f);
    }
  }
};

struct Expected {
  std::size_t voxels;
  double mean_abs, mean_signed;
  std::vector<RegionFigures> regions;
};

void expect_figures(const CompareResult& r, const Expected& e) {
  EXPECT_EQ(r.voxels_compared, e.voxels);
  EXPECT_NEAR(r.mean_abs_error, e.mean_abs, 1e-6);
  EXPECT_NEAR(r.mean_signed_error, e.mean_signed, 1e-6);
  ASSERT_EQ(r.regions.size(), e.regions.size());
  for (std::size_t i = 0; i < e.regions.size(); ++i) {
    EXPECT_EQ(r.regions[i].true_value, e.regions[i].true_value);
    EXPECT_EQ(r.regions[i].voxels, e.regions[i].voxels);
    EXPECT_NEAR(r.regions[i].mean_recon, e.regions[i].mean_recon, 1e-6);
    EXPECT_NEAR(r.regions[i].deviation_percent, e.regions[i].deviation_percent, 1e-4);
  }
}

TEST(Compare, FiguresOfAKnownPair) {
  const Pair pair;
  struct Case {
    const char* what;
    SliceGeometry geometry;
    Expected expected;
  };
  const Case cases[] = {
      // Disc of radius 18 around the middle: blocks 1 and 2 inside.
      {"both blocks", {1, 1, 20.0, 40},
       {360, 203.2 / 360, -196.8 / 360, {{2.0f, 32, 2.1, 5.0}, {4.0f, 16, 3.8, -5.0}}}},
      // Radius min(20, 10) - 2 = 8: block 2 lies outside.
      {"narrow detector", {1, 1, 20.0, 30}, {200, 171.2 / 200, -164.8 / 200, {{2.0f, 32, 2.1, 5.0}}}},
      // The same disc with the region moved by 13 columns and 3 rows: only block 2 inside.
      {"region moved", {-12, -2, 20.0, 30}, {160, 0.2, -0.2, {{4.0f, 16, 3.8, -5.0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_figures(compare_volumes(pair.recon, pair.truth, pair.dims, c.geometry), c.expected);
  }
}

TEST(Compare, RegionsStopShortOfTheSliceEdge) {
  // One uniform slice, the disc of radius 18 reaching columns and rows 2 and
  // 37 (0-based) on 8 voxels each: those 32 are compared but lie within 3
  // voxels of the slice edge, where the neighbourhood cannot be checked.
  const VolumeDims dims{40, 40, 1};
  const std::vector<float> truth(1600, 1.0f);
  const std::vector<float> recon(1600, 1.5f);
  const CompareResult r = compare_volumes(recon, truth, dims, {1, 1, 20.0, 40});
  EXPECT_NEAR(r.mean_abs_error, 0.5, 1e-12);
  ASSERT_EQ(r.regions.size(), 1u);
  EXPECT_EQ(r.regions[0].voxels, r.voxels_compared - 32);
  EXPECT_NEAR(r.regions[0].deviation_percent, 50.0, 1e-9);
}

TEST(Compare, VolumesOfTheWrongSizeAreRefused) {
  const Pair pair;
  const std::vector<float> short_volume(40 * 40, 0.0f);
  const SliceGeometry g{1, 1, 20.0, 40};
  EXPECT_THROW((void)compare_volumes(short_volume, pair.truth, pair.dims, g), std::invalid_argument);
  EXPECT_THROW((void)compare_volumes(pair.recon, short_volume, pair.dims, g), std::invalid_argument);
}

class CompareFiles : public test::StatusTest {
 protected:
  std::filesystem::path write_volume(const std::string& name, const std::vector<float>& values, const VolumeDims& d) {
    const auto path = dir.path() / name;
    test::write_file(path.string(), std::string_view(reinterpret_cast<const char*>(values.data()),
                                                     values.size() * sizeof(float)));
    test::write_file(path.string() + ".info", volume_info_text(d.num_x, d.num_y, d.num_z));
    return path;
  }
  test::TempDir dir;
};

TEST_F(CompareFiles, ReadsBothVolumesThroughTheirInfoFiles) {
  const Pair pair;
  const auto recon = write_volume("recon.raw", pair.recon, pair.dims);
  const auto truth = write_volume("truth.raw", pair.truth, pair.dims);
  expect_figures(compare_files(recon, truth, {1, 1, 20.0, 40}),
                 {360, 203.2 / 360, -196.8 / 360, {{2.0f, 32, 2.1, 5.0}, {4.0f, 16, 3.8, -5.0}}});
  const std::string report = format_report(compare_files(recon, truth, {1, 1, 20.0, 40}));
  EXPECT_NE(report.find("Voxels compared              360"), std::string::npos) << report;
}

TEST_F(CompareFiles, MismatchesAreRefusedWithBothSizes) {
  const Pair pair;
  const auto truth = write_volume("truth.raw", pair.truth, pair.dims);
  const auto other = write_volume("other.raw", std::vector<float>(40 * 40 * 3, 0.0f), {40, 40, 3});
  try {
    (void)compare_files(other, truth, {1, 1, 20.0, 40});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("40 x 40 x 3"), std::string::npos) << message;
    EXPECT_NE(message.find("40 x 40 x 2"), std::string::npos) << message;
  }

  // A volume shorter than its info file says.
  const auto cut = dir.path() / "cut.raw";
  test::write_file(cut.string(), std::string(40 * 40 * 4, '\0'));
  test::write_file(cut.string() + ".info", volume_info_text(40, 40, 2));
  EXPECT_THROW((void)compare_files(cut, truth, {1, 1, 20.0, 40}), std::runtime_error);

  // An info file without NUM_Z, and a missing one.
  test::write_file(dir.file("bad.raw.info"), "! ZEF_DAREZ VOLUME INFO FILE\nNUM_X =       40\nNUM_Y =       40\n");
  EXPECT_THROW((void)read_volume_info(dir.file("bad.raw.info")), std::runtime_error);
  EXPECT_THROW((void)read_volume_info(dir.file("none.raw.info")), std::runtime_error);
}

TEST_F(CompareFiles, GeometryAndTruthOfAWrittenDataSet) {
  for (const auto orientation : {AxisOrientation::vertical, AxisOrientation::horizontal}) {
    const bool vertical = orientation == AxisOrientation::vertical;
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    DatasetOptions o;
    o.bins = 96;
    o.axis = 44.5;
    o.slices = 4;
    o.first_slice = 2;
    o.projections = 2;
    o.orientation = orientation;
    const auto where = dir.path() / (vertical ? "v" : "h");
    const DatasetInfo info = write_dataset(o, where);
    const SliceGeometry g = geometry_from_parameters(where / info.params_file);
    EXPECT_EQ(g.axis, 44.5);
    EXPECT_EQ(g.num_bins, 96);
    EXPECT_EQ(g.start_x, info.region.start_x);
    EXPECT_EQ(g.start_y, info.region.start_y);

    // The truth against itself: no error, and the phantom's large uniform
    // regions (body, dense insert, cavity) found with their own values.
    const CompareResult r = compare_files(where / info.truth_file, where / info.truth_file, g);
    EXPECT_GT(r.voxels_compared, 1000u);
    EXPECT_EQ(r.mean_abs_error, 0.0);
    int large = 0;
    for (const RegionFigures& f : r.regions) {
      EXPECT_EQ(f.deviation_percent, 0.0);
      if (f.voxels >= 100) ++large;
    }
    EXPECT_GE(large, 3);
  }
  test::ConsoleCapture console;  // the reader reports the missing file
  EXPECT_THROW((void)geometry_from_parameters(dir.path() / "missing.par"), std::runtime_error);
}

}  // namespace
}  // namespace zef::phantom
