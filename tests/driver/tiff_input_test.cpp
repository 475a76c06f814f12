// Runs whose numbered projections, background and flat fields are TIFF
// files: the same phantom gives the volume of the keyword-header files to the
// byte, and damaged TIFF files end the run with one ERROR line naming them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/dataset.hpp"
#include "phantom/phantom.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
namespace ph = zef::phantom;
using test::Dataset;

struct SeriesCase {
  const char* name;
  ph::PixelType pixels;  // 16-bit LZW strips or 32-bit Deflate tiles
  ph::FlatMode flats;
  ph::AxisOrientation orientation;
  int budget_mib;  // 1: several passes, each reading only its rows
};

class TiffSeries : public testing::TestWithParam<SeriesCase> {};

TEST_P(TiffSeries, GivesTheVolumeOfTheKeywordHeaderFiles) {
  const SeriesCase& c = GetParam();
  ph::DatasetOptions options = test::run_options(40, 6, 24, c.budget_mib, c.orientation);
  options.pixel_type = c.pixels;
  options.flat_mode = c.flats;
  options.flat_interval = 8;
  options.tiff = true;
  const Dataset data(options);
  ASSERT_EQ(data.info.tiff_params, "params_tiff.par");
  const test::RunResult numbered = data.run();
  ASSERT_EQ(numbered.exit_code, 0) << numbered.output;
  const test::RunResult tiff = test::run_program(data.dir.path(), {data.info.tiff_params});
  ASSERT_EQ(tiff.exit_code, 0) << tiff.output;
  const std::string volume = data.volume();
  ASSERT_FALSE(volume.empty());
  EXPECT_TRUE(test::read_file(data.file("volume_tiff.raw").string()) == volume);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiffSeries,
    testing::Values(SeriesCase{"u16_strips", ph::PixelType::u16, ph::FlatMode::single, ph::AxisOrientation::vertical, 64},
                    SeriesCase{"float_tiles_passes", ph::PixelType::float32, ph::FlatMode::single,
                               ph::AxisOrientation::vertical, 1},
                    SeriesCase{"u16_flat_series_horizontal", ph::PixelType::u16, ph::FlatMode::series,
                               ph::AxisOrientation::horizontal, 64}),
    [](const testing::TestParamInfo<SeriesCase>& info) { return std::string(info.param.name); });

// A damaged projection: one ERROR line naming the file, never a crash; the
// earlier volume is kept.
struct DamageCase {
  const char* name;
  const char* error;  // after "ERROR: <file>: "
};

class TiffDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(TiffDamage, EndsTheRunWithTheFileNamed) {
  const DamageCase& c = GetParam();
  ph::DatasetOptions options = test::run_options(32, 3, 12);
  options.tiff = true;
  const Dataset data(options);
  const std::string file = data.info.projection_files[5] + ".tif";
  const std::string good = test::read_file(data.file(file).string());
  std::string bad;
  if (std::string(c.name) == "not_tiff") bad = std::string("II*\0", 4) + std::string(60, '\xff');
  if (std::string(c.name) == "truncated") bad = good.substr(0, good.size() / 2);
  if (std::string(c.name) == "signature_only") bad = std::string("MM\0*", 4);
  if (std::string(c.name) == "sample_format") {
    // 12-bit samples: the value of the BitsPerSample entry (tag 258) of the
    // first directory, whose offset (little-endian) follows the signature.
    bad = good;
    const auto byte = [&](std::size_t i) { return std::size_t(static_cast<unsigned char>(bad.at(i))); };
    const std::size_t ifd = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const std::size_t entries = byte(ifd) | byte(ifd + 1) << 8;
    for (std::size_t e = 0; e < entries; ++e) {
      const std::size_t at = ifd + 2 + 12 * e;
      if (byte(at) == 0x02 && byte(at + 1) == 0x01) bad.at(at + 8) = 12;
    }
  }
  if (std::string(c.name) == "strip_outside_file") {
    // The directory intact, every strip of the image placed past the end of
    // the file.
    bad = good;
    test::tiff_strips_past_end(bad, false);
    ASSERT_NE(bad, good);
  }
  test::write_file(data.file(file).string(), bad);
  test::write_file(data.file("volume_tiff.raw").string(), "earlier");
  const test::RunResult run = test::run_program(data.dir.path(), {data.info.tiff_params});
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_LE(run.exit_code, 2) << run.output;
  EXPECT_NE(run.output.find("ERROR: " + file + ": " + c.error), std::string::npos) << run.output;
  EXPECT_TRUE(test::read_file(data.file("volume_tiff.raw").string()) == "earlier");
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffDamage,
                         testing::Values(DamageCase{"not_tiff", "not a readable TIFF file"},
                                         DamageCase{"signature_only", "not a readable TIFF file"},
                                         DamageCase{"truncated", "not a readable TIFF file"},
                                         DamageCase{"sample_format", "unsupported sample format"},
                                         DamageCase{"strip_outside_file", "strip "}),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
