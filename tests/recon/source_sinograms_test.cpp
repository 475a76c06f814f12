// Sinograms from a projection source: darks and flats combined per pixel,
// flats interpolated by the projection's place in the scan, and a frame that
// cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recon/source_sinograms.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

constexpr std::int32_t BINS = 3;
constexpr std::int32_t ROWS = 2;

// Every pixel of a frame holds one value, plus a tenth of its column, so that
// a frame landing in the wrong place of the buffer shows.
class FakeSource final : public ProjectionSource {
 public:
  std::vector<double> projection_values, flat_values, dark_values;
  std::int64_t unreadable = -1;  // a projection that cannot be read

  bool read(FrameKind kind, std::int64_t index, const FrameRegion& region, std::span<float> out, std::size_t stride,
            std::string& error) override {
    const std::vector<double>& values =
        kind == FrameKind::projection ? projection_values : kind == FrameKind::flat ? flat_values : dark_values;
    if (kind == FrameKind::projection && index == unreadable) {
      error = "ERROR: Problem reading projection " + std::to_string(index + 1) + " from fake";
      return false;
    }
    for (std::int32_t y = 0; y < region.height(); ++y)
      for (std::int32_t x = 0; x < region.width(); ++x)
        out[std::size_t(y) * stride + std::size_t(x)] = float(values[std::size_t(index)] + 0.1 * x);
    return true;
  }
};

struct Case {
  const char* name;
  std::vector<double> darks;
  std::vector<ProjectionSource::FlatGroup> groups;
  std::vector<double> flats;
  std::vector<double> projections;
  std::vector<double> positions;
  bool median;
  // The corrected value of each projection at bin 1 (column 0).
  std::vector<double> expected;
};

std::vector<Case> cases() {
  return {
      {"no_dark_no_flat", {}, {}, {}, {5.0, 7.0}, {0, 1}, false, {5.0, 7.0}},
      {"mean_of_three_darks", {10.0, 20.0, 45.0}, {}, {}, {125.0}, {0}, false, {100.0}},
      {"median_of_three_darks", {10.0, 25.0, 45.0}, {}, {}, {125.0}, {0}, true, {100.0}},
      {"median_of_four_darks", {10.0, 20.0, 30.0, 900.0}, {}, {}, {125.0}, {0}, true, {100.0}},
      // One group: every projection divided by the flat less the dark.
      {"one_flat_group", {20.0}, {{0.0, {0, 1}}}, {220.0, 220.0}, {120.0, 70.0}, {5, 9}, false, {0.5, 0.25}},
      // Flats before (position 1) and after (position 11): a projection at
      // 6 is divided by their mean, one at 3.5 by a quarter of the way.
      {"before_and_after",
       {0.0},
       {{1.0, {0}}, {11.0, {1}}},
       {100.0, 300.0},
       {100.0, 200.0, 150.0, 300.0},
       {0.0, 6.0, 3.5, 12.0},
       false,
       {1.0, 1.0, 1.0, 1.0}},
      // Three groups: the pair moves on when a projection passes the middle one.
      {"three_groups",
       {},
       {{0.0, {0}}, {10.0, {1}}, {20.0, {2}}},
       {100.0, 200.0, 400.0},
       {150.0, 200.0, 300.0, 400.0},
       {5.0, 10.0, 15.0, 25.0},
       false,
       {1.0, 1.0, 1.0, 1.0}},
      // A flat at or below the dark is raised to 0.1.
      {"flat_floor", {50.0}, {{0.0, {0}}}, {40.0}, {51.0}, {0}, false, {10.0}},
  };
}

class SourceSinograms : public testing::TestWithParam<Case> {};

TEST_P(SourceSinograms, CorrectEachProjectionAsTheNumberedFilesAre) {
  const Case& c = GetParam();
  FakeSource source;
  source.num_image_1 = BINS;
  source.num_image_2 = ROWS;
  source.num_projections = std::int64_t(c.projections.size());
  source.num_darks = std::int64_t(c.darks.size());
  source.num_flats = std::int64_t(c.flats.size());
  source.flat_groups = c.groups;
  source.projection_positions = c.positions;
  source.projection_values = c.projections;
  source.flat_values = c.flats;
  source.dark_values = c.darks;

  ZEF_PARAMETERS p;
  p.ROTATION_VERTICAL = true;
  p.TAKE_LOGARITHM = false;
  p.INPUT_FILE = "fake";
  p.FLAT_AVERAGE = c.median ? "MEDIAN" : "MEAN";
  const auto n = std::int32_t(c.projections.size());
  const std::size_t image = std::size_t(BINS) * ROWS;
  std::vector<float> background(image), flat(image), projection(image);
  std::vector<float> sinograms(std::size_t(BINS) * std::size_t(n) * ROWS, -1.0f);
  Status status = STATUS_GOOD;
  std::int64_t clamped = 0;
  test::ConsoleCapture console;
  zef_source_sinograms(source, p, FrameRegion{1, 1, BINS, ROWS}, BINS, ROWS, BINS, n, 1.0f, background, flat,
                       projection, sinograms, clamped, status);
  const std::string text = console.text();
  ASSERT_EQ(status, STATUS_GOOD) << text;
  EXPECT_EQ(text, "INFO: Inputting from fake projection 1 (and onwards)\n");
  for (std::int32_t s = 0; s < ROWS; ++s)
    for (std::int32_t j = 0; j < n; ++j) {
      const float value = sinograms[(std::size_t(s) * std::size_t(n) + std::size_t(j)) * BINS];
      EXPECT_NEAR(value, c.expected[std::size_t(j)], 1.0e-5 * c.expected[std::size_t(j)])
          << "slice " << s + 1 << ", projection " << j + 1;
    }
  if (c.groups.empty() && c.darks.empty()) {
    // Each bin keeps its own value: column 2 holds 0.2 more.
    EXPECT_FLOAT_EQ(sinograms[2], float(c.projections[0] + 0.2));
  }
}

INSTANTIATE_TEST_SUITE_P(Corrections, SourceSinograms, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SourceSinogramsFailure, AnUnreadableProjectionEndsThePassWithItsLine) {
  FakeSource source;
  source.num_projections = 3;
  source.projection_values = {1.0, 2.0, 3.0};
  source.projection_positions = {0, 1, 2};
  source.unreadable = 1;
  ZEF_PARAMETERS p;
  p.ROTATION_VERTICAL = true;
  p.INPUT_FILE = "fake";
  std::vector<float> background(BINS), flat(BINS), projection(BINS), sinograms(BINS * 3);
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  std::int64_t clamped = 0;
  test::ConsoleCapture console;
  zef_source_sinograms(source, p, FrameRegion{1, 1, BINS, 1}, BINS, 1, BINS, 3, 1.0f, background, flat, projection,
                       sinograms, clamped, status);
  const std::string text = console.text();
  EXPECT_EQ(status, ST_MOD_ZEF + ST_READ_FAILED);
  EXPECT_NE(text.find("ERROR: Problem reading projection 2 from fake\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace zef
