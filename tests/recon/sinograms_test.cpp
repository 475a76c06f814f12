#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "input/dravo_writer.hpp"
#include "input/input_support.hpp"
#include "recon/sinograms.hpp"

namespace zef {
namespace {

constexpr int BINS = 4;  // NUM_IMAGE_1
constexpr int ROWS = 3;  // NUM_IMAGE_2
constexpr float DARK = 10.0f;
constexpr float FLAT = 110.0f;  // 100 after the background

// The transmission of pixel (x, y) (1-based) in projection P (from 1).
double transmission(int x, int y, int p) { return 0.125 * ((x + 2 * y + 3 * p) % 8) + 0.0625; }

// A background and a flat field that vary by row and column, so that a pixel
// corrected with another row's or column's value shows.
double dark_at(int x, int y) { return DARK + x + 4 * y; }
double flat_at(int x, int y) { return FLAT + 13 * x + 29 * y; }

class Sinograms : public test::InputTest {

 public:
  void SetUp() override {
    test::InputTest::SetUp();
    p.NUM_FIRST_IMAGE = 0;
    p.NUM_LAST_IMAGE = 2;
    p.FILE_INTERVAL = 1;
    p.FILE_PREFIX = dir.file("proj_");
    p.NUMBER_LENGTH_VARIES = false;
    p.LENGTH_OF_NUMERICAL_PART = 4;
    p.FILE_POSTFIX = ".edf";
    p.NUM_IMAGE_1 = BINS;
    p.NUM_IMAGE_2 = ROWS;
    p.IMAGE_PIXEL_SIZE_1 = 7.5e-6f;
    p.IMAGE_PIXEL_SIZE_2 = 5.0e-6f;
    p.SUBTRACT_BACKGROUND = true;
    p.BACKGROUND_FILE = dir.file("dark.edf");
    p.CORRECT_FLATFIELD = true;
    p.FLATFIELD_FILE = dir.file("flat.edf");
    p.TAKE_LOGARITHM = false;
    p.ROTATION_VERTICAL = true;
    write_image(p.BACKGROUND_FILE, [](int, int) { return DARK; });
    write_image(p.FLATFIELD_FILE, [](int, int) { return FLAT; });
    for (int proj = 1; proj <= 3; ++proj) write_projection(proj);
  }

  static void write_image(const std::string& name, const std::function<double(int, int)>& value,
                          std::vector<std::pair<std::string, std::string>> extra = {}, int rows = ROWS) {
    DravoSection section;
    section.dim_1 = BINS;
    section.dim_2 = rows;
    section.element = DravoElement::float_value;
    section.extra = std::move(extra);
    for (int y = 1; y <= rows; ++y)
      for (int x = 1; x <= BINS; ++x) section.pixels.push_back(value(x, y));
    dravo_write(name, std::span(&section, 1));
  }
  std::string projection_name(int proj) const {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", proj - 1);
    return dir.file(std::string("proj_") + number + ".edf");
  }
  void write_projection(int proj) const {
    write_image(projection_name(proj),
                [proj](int x, int y) { return DARK + (FLAT - DARK) * transmission(x, y, proj); });
  }

  // Runs one pass over slices FIRST..LAST and returns the console output.
  std::string run(int first, int last, int num_projections = 3) {
    const bool vertical = p.ROTATION_VERTICAL;
    const int slices = last - first + 1;
    xmaxdat = vertical ? BINS : slices;
    ymaxdat = vertical ? slices : ROWS;
    num_bins = vertical ? BINS : ROWS;
    const std::size_t image = std::size_t(xmaxdat) * std::size_t(ymaxdat);
    background.assign(image, -1.0f);
    flat.assign(image, -1.0f);
    flat_2.assign(p.FLATFIELD_CHANGING ? image : 0, -1.0f);
    projection.assign(image, -1.0f);
    projections = num_projections;
    sinograms.assign(std::size_t(num_bins) * num_projections * slices, -7.0f);
    test::ConsoleCapture console;
    ZEF_CREATE_SINOGRAMS(false, first, last, xmaxdat, ymaxdat, p, num_bins, num_projections, background, flat,
                         flat_2, projection, sinograms, status);
    return console.text();
  }
  float sino(int b, int proj, int s) const {
    return sinograms[std::size_t(b - 1) +
                     std::size_t(num_bins) * (std::size_t(proj - 1) + std::size_t(projections) * std::size_t(s - 1))];
  }
  std::string info_lines() const {
    return "INFO: Inputting data from file\nINFO: Inputting from " + projection_name(1) + " (and onwards)\n";
  }

  ZEF_PARAMETERS p;
  int xmaxdat = 0, ymaxdat = 0, num_bins = 0, projections = 0;
  std::vector<float> background, flat, flat_2, projection, sinograms;
};

// With a vertical axis a slice is an image row and the scale uses the first
// pixel size; with a horizontal axis a slice is an image column and the scale
// uses the second. Every pixel is corrected with its own background and flat.
TEST_F(Sinograms, LinesAreImageRowsOrColumnsCorrectedPixelByPixel) {
  const struct {
    const char* name;
    bool vertical, logarithm;
    int first, last;
    float pixel_size;
  } cases[] = {
      {"vertical axis: image rows", true, false, 2, 3, 7.5e-6f},
      {"horizontal axis: image columns, logarithm", false, true, 3, 4, 5.0e-6f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.ROTATION_VERTICAL = c.vertical;
    p.TAKE_LOGARITHM = c.logarithm;
    write_image(p.BACKGROUND_FILE, dark_at);
    write_image(p.FLATFIELD_FILE, flat_at);
    for (int proj = 1; proj <= 3; ++proj)
      write_image(projection_name(proj), [proj](int x, int y) {
        return dark_at(x, y) + (flat_at(x, y) - dark_at(x, y)) * transmission(x, y, proj);
      });
    EXPECT_EQ(run(c.first, c.last), info_lines());
    EXPECT_EQ(status, STATUS_GOOD);
    const double scale = double(float(0.01 * double(1.5707963f) / (double(c.pixel_size) * 3.0)));
    for (int s = 1; s <= c.last - c.first + 1; ++s)
      for (int proj = 1; proj <= 3; ++proj)
        for (int b = 1; b <= num_bins; ++b) {
          const int slice = c.first + s - 1;
          const double t = c.vertical ? transmission(b, slice, proj) : transmission(slice, b, proj);
          EXPECT_NEAR(sino(b, proj, s), (c.logarithm ? -std::log(t) : t) * scale, 2e-6 * scale)
              << "bin " << b << " projection " << proj << " slice " << slice;
        }
  }
}

TEST_F(Sinograms, ValuesAtOrBelowZeroAreRaisedToTheFloorBeforeTheLogarithm) {
  p.TAKE_LOGARITHM = true;
  // Projection 2 is all background: corrected value 0. Two pixels of
  // projection 3 lie below the background.
  write_image(projection_name(2), [](int, int) { return DARK; });
  write_image(projection_name(3), [](int x, int y) { return x == 1 && y <= 2 ? DARK - 5.0f : DARK + 50.0f; });
  EXPECT_EQ(run(1, 2), info_lines() +
                           "WARNING: 10 corrected values at or below 1.0E-06 (or not finite) were raised to it "
                           "before the logarithm\n");
  const double scale = double(float(0.01 * double(1.5707963f) / (double(7.5e-6f) * 3.0)));
  for (int s = 1; s <= 2; ++s) {
    for (int b = 1; b <= BINS; ++b) {
      EXPECT_FLOAT_EQ(sino(b, 2, s), float(-std::log(1.0e-6) * scale));
      EXPECT_TRUE(std::isfinite(sino(b, 3, s)));
    }
    EXPECT_FLOAT_EQ(sino(1, 3, s), float(-std::log(double(1.0e-6f)) * scale));
    EXPECT_FLOAT_EQ(sino(2, 3, s), float(-std::log(0.5) * scale));
  }
}

TEST_F(Sinograms, FlatFieldBelowTheFloorIsRaisedToIt) {
  // 0.05 after the background, and a negative value: both become 0.1.
  write_image(p.FLATFIELD_FILE, [](int x, int) { return x == 1 ? DARK + 0.05 : x == 2 ? DARK - 3.0 : FLAT; });
  write_projection(1);
  run(1, 1, 1);
  const double scale = double(float(0.01 * double(1.5707963f) / (double(7.5e-6f) * 1.0)));
  const double used_flat[BINS] = {0.1, 0.1, FLAT - DARK, FLAT - DARK};
  for (int b = 1; b <= BINS; ++b) {
    const double expected = (FLAT - DARK) * transmission(b, 1, 1) / double(float(used_flat[b - 1])) * scale;
    EXPECT_NEAR(sino(b, 1, 1), expected, 1e-5 * expected) << "bin " << b;
  }
}

TEST_F(Sinograms, ChangingFlatFieldIsInterpolatedBetweenNeighboursAndMovesOn) {
  // Flats 0 and 2 (interval 2, last 2); four projections: 1 uses flat 0, 2
  // half and half, 3 flat 2 (the pair moved on to 2 and 2), 4 flat 2. The
  // flats vary by row and column, and all three rows are slices.
  p.FLATFIELD_CHANGING = true;
  p.FF_PREFIX = dir.file("flat_");
  p.FF_NUMBER_LENGTH_VARIES = false;
  p.FF_LENGTH_OF_NUMERICAL_PART = 3;
  p.FF_POSTFIX = ".edf";
  p.FF_NUM_FIRST_IMAGE = 0;
  p.FF_FILE_INTERVAL = 2;
  p.FF_NUM_LAST_IMAGE = 2;
  p.NUM_LAST_IMAGE = 3;
  const auto flat_0 = [](int x, int y) { return 100.0 + 10 * x + 20 * y; };
  const auto flat_2 = [](int x, int y) { return 200.0 + 5 * x + 40 * y; };
  write_image(dir.file("flat_000.edf"), [&](int x, int y) { return DARK + flat_0(x, y); });
  write_image(dir.file("flat_002.edf"), [&](int x, int y) { return DARK + flat_2(x, y); });
  for (int proj = 1; proj <= 4; ++proj) write_image(projection_name(proj), [](int, int) { return DARK + 100.0; });
  run(1, ROWS, 4);
  EXPECT_EQ(status, STATUS_GOOD);
  const double scale = double(float(0.01 * double(1.5707963f) / (double(7.5e-6f) * 4.0)));
  const double weight_2[4] = {0.0, 0.5, 0.0, 0.0};  // of the later flat
  for (int s = 1; s <= ROWS; ++s)
    for (int proj = 1; proj <= 4; ++proj)
      for (int b = 1; b <= BINS; ++b) {
        const double w = weight_2[proj - 1];
        const double flat = proj <= 2 ? (1 - w) * flat_0(b, s) + w * flat_2(b, s) : flat_2(b, s);
        EXPECT_NEAR(sino(b, proj, s), 100.0 / flat * scale, 1e-6 * scale)
            << "bin " << b << " projection " << proj << " slice " << s;
      }
}

TEST_F(Sinograms, ProjectionsThatCannotBeUsedLeaveALineOfZeros) {
  const struct {
    const char* name;
    std::function<void(Sinograms&)> spoil;  // spoils projection 2
    bool status_good;                       // the loop goes on
    bool not_regular = false;               // refused as not a regular file
  } cases[] = {
      {"header refused (compressed)",
       [](Sinograms& t) {
         write_image(t.projection_name(2), [](int, int) { return 50.0; }, {{"Compression", "gzip"}});
       },
       true},
      {"stored array smaller than the region",
       [](Sinograms& t) { write_image(t.projection_name(2), [](int, int) { return 50.0; }, {}, 1); }, true},
      {"missing file", [](Sinograms& t) { std::filesystem::remove(t.projection_name(2)); }, false},
      // Refused as files that cannot be opened.
      {"a folder",
       [](Sinograms& t) {
         std::filesystem::remove(t.projection_name(2));
         std::filesystem::create_directory(t.projection_name(2));
       },
       false, true},
      {"a link to a device",
       [](Sinograms& t) {
         std::filesystem::remove(t.projection_name(2));
         std::filesystem::create_symlink("/dev/zero", t.projection_name(2));
       },
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(projection_name(2));  // whatever the case before left there
    SetUp();
    c.spoil(*this);
    const std::string console = run(1, 2);
    EXPECT_NE(console.find("WARNING: Problem inputting from\n         " + projection_name(2) + "\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("WARNING: Input file is not a regular file: " + projection_name(2) + "\n") !=
                  std::string::npos,
              c.not_regular)
        << console;
    EXPECT_EQ(status == STATUS_GOOD, c.status_good);
    for (int s = 1; s <= 2; ++s)
      for (int b = 1; b <= BINS; ++b) {
        EXPECT_EQ(sino(b, 2, s), 0.0f);
        EXPECT_GT(sino(b, 1, s), 0.0f);
        EXPECT_EQ(sino(b, 3, s) > 0.0f, c.status_good) << "the loop ends after a bad status";
      }
    TearDown();
  }
}

TEST_F(Sinograms, ANumberTooWideForItsFixedLengthIsAnError) {
  p.LENGTH_OF_NUMERICAL_PART = 1;
  p.FILE_PREFIX = dir.file("p");
  p.NUM_LAST_IMAGE = 10;
  for (char digit = '0'; digit <= '9'; ++digit)
    write_image(dir.file(std::string{'p', digit, '.', 'e', 'd', 'f'}), [](int, int) { return 60.0; });
  const std::string console = run(1, 1, 11);
  EXPECT_NE(console.find("ERROR: File number 10 does not fit the 1 digits of LENGTH_OF_NUMERICAL_PART\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(status, ST_MOD_ZEF + ST_INT_RANGE_DIM1);
}

TEST_F(Sinograms, SinogramFilesHoldTheSinogramsRecordByRecord) {
  EXPECT_EQ(zef_sinogram_file_name(37), "sino_0037.bin");
  EXPECT_EQ(zef_sinogram_file_name(12345), "sino_12345.bin");
  p.OUTPUT_SINOGRAMS = true;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  test::write_file("sino_0002.bin", std::string(1000, 'x'));  // older and longer
  const std::string console = run(2, 3);
  std::filesystem::current_path(previous);
  EXPECT_EQ(console, info_lines() + "INFO: Outputting sinograms\n");
  for (int s = 1; s <= 2; ++s) {
    const std::string bytes = test::read_file(dir.file("sino_000" + std::to_string(s + 1) + ".bin"));
    ASSERT_EQ(bytes.size(), std::size_t(3 * BINS * 4));
    EXPECT_EQ(std::memcmp(bytes.data(), &sinograms[std::size_t(s - 1) * 3 * BINS], bytes.size()), 0);
  }
}

TEST_F(Sinograms, BadStatusOnEntryDoesNothing) {
  status = ST_MOD_ZEF + ST_OTHER;
  EXPECT_EQ(run(1, 1), "");
  EXPECT_EQ(sinograms[0], -7.0f);
  EXPECT_EQ(st_position(), "Subroutine ZEF_CREATE_SINOGRAMS V0.19");
}

}  // namespace
}  // namespace zef
