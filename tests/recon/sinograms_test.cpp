#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "input/dravo_writer.hpp"
#include "input/input_support.hpp"
#include "recon/sinograms.hpp"
#include "recon/threads.hpp"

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

// Without the logarithm a pixel that is not finite would spread through the
// filter: it becomes 0, and each projection that had one says how many.
TEST_F(Sinograms, ValuesThatAreNotFiniteBecomeZeroWithOneWarningPerProjection) {
  p.TAKE_LOGARITHM = false;
  write_image(projection_name(1), [](int x, int y) { return x == 2 && y == 2 ? std::nan("") : DARK + 50.0; });
  write_image(projection_name(3), [](int x, int y) {
    return x == 1 ? std::numeric_limits<double>::infinity() : y == 3 ? -std::numeric_limits<double>::infinity()
                                                                      : DARK + 50.0;
  });
  EXPECT_EQ(run(2, 3), info_lines() + "WARNING: 1 value of " + projection_name(1) +
                           " not finite (NaN or infinite) after the corrections: set to 0\n" +
                           "WARNING: 5 values of " + projection_name(3) +
                           " not finite (NaN or infinite) after the corrections: set to 0\n");
  EXPECT_EQ(status, STATUS_GOOD);
  const double scale = double(float(0.01 * double(1.5707963f) / (double(7.5e-6f) * 3.0)));
  EXPECT_EQ(sino(2, 1, 1), 0.0f);
  EXPECT_FLOAT_EQ(sino(1, 1, 1), float(0.5 * scale));
  for (int b = 1; b <= BINS; ++b) {
    EXPECT_EQ(sino(b, 3, 2), 0.0f) << b;
    EXPECT_TRUE(std::isfinite(sino(b, 2, 1)) && std::isfinite(sino(b, 2, 2))) << b;
  }
  EXPECT_EQ(sino(1, 3, 1), 0.0f);
  EXPECT_FLOAT_EQ(sino(2, 3, 1), float(0.5 * scale));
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

// Every projection is divided by its own pair of flats and weight, on one
// thread or several: projection j (from 0) lies in run g = j div 3 of the
// pairs, with k = j mod 3; the earlier flat is number 0 for the first run and
// the later flat of the run before otherwise; the later one is 3 (g + 1),
// limited to the last flat number 10 after the first run.
TEST_F(Sinograms, ChangingFlatFieldPairsFollowTheProjections) {
  constexpr int PROJECTIONS = 14, INTERVAL = 3, LAST = 10;
  const auto flat_value = [](int number) { return DARK + 100.0 + 7.0 * number; };
  for (int threads = 1; threads <= 3; threads += 2) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    p.FLATFIELD_CHANGING = true;
    p.FF_PREFIX = dir.file("flat_");
    p.FF_NUMBER_LENGTH_VARIES = false;
    p.FF_LENGTH_OF_NUMERICAL_PART = 3;
    p.FF_POSTFIX = ".edf";
    p.FF_NUM_FIRST_IMAGE = 0;
    p.FF_FILE_INTERVAL = INTERVAL;
    p.FF_NUM_LAST_IMAGE = LAST;
    p.NUM_LAST_IMAGE = PROJECTIONS - 1;
    for (int number = 0; number <= LAST; ++number)
      write_image(dir.file("flat_" + std::string(number < 10 ? "00" : "0") + std::to_string(number) + ".edf"),
                  [&](int, int) { return flat_value(number); });
    for (int proj = 1; proj <= PROJECTIONS; ++proj)
      write_image(projection_name(proj), [](int, int) { return DARK + 100.0; });
    zef_set_threads(threads);
    run(1, 1, PROJECTIONS);
    zef_set_threads(1);
    EXPECT_EQ(status, STATUS_GOOD);
    const double scale = double(float(0.01 * double(1.5707963f) / (double(7.5e-6f) * PROJECTIONS)));
    for (int j = 0; j < PROJECTIONS; ++j) {
      const int g = j / INTERVAL, k = j % INTERVAL;
      const int later = g == 0 ? INTERVAL : std::min(INTERVAL * (g + 1), LAST);
      const int earlier = g == 0 ? 0 : std::min(INTERVAL * g, LAST);
      const double w = double(k) / INTERVAL;
      const double expected = 100.0 / ((1.0 - w) * (flat_value(earlier) - DARK) + w * (flat_value(later) - DARK));
      EXPECT_NEAR(sino(1, j + 1, 1), expected * scale, 1e-6 * scale) << "projection " << j + 1;
    }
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

// The input shared among threads: on one, two or three threads the console,
// the status and its position and every sinogram line up to the end of the
// loop are the same, whatever goes wrong on the way and in whichever order
// the threads finish. (After a projection file that cannot be opened the
// loop ends; later lines may then already have been filled by other threads,
// which the run never uses.)
TEST_F(Sinograms, ThreadsGiveTheSameSinogramsConsoleAndStatus) {
  constexpr int PROJECTIONS = 230;
  // A file whose header names no data type and no byte order: it is read with
  // those of the file before it (16-bit integers here, where the background
  // and flat field are reals).
  const auto bare_16_bit = [](const std::string& name, int value, int count = BINS * ROWS) {
    std::string bytes = "{\nImage = 1;Dim_1 = " + std::to_string(BINS) + ";Dim_2 = " + std::to_string(ROWS) + ";}\n";
    for (int i = 0; i < count; ++i) {
      bytes.push_back(static_cast<char>(value & 0xFF));
      bytes.push_back(static_cast<char>(value >> 8));
    }
    test::write_file(name, bytes);
  };
  const auto named_16_bit = [](const std::string& name, int value) {
    DravoSection section;
    section.dim_1 = BINS;
    section.dim_2 = ROWS;
    section.element = DravoElement::unsigned_short;
    section.pixels.assign(BINS * ROWS, value);
    dravo_write(name, std::span(&section, 1));
  };
  const struct {
    const char* name;
    bool vertical;
    bool changing_flat;
    std::function<void(Sinograms&)> change;
  } cases[] = {
      {"all readable", true, false, [](Sinograms&) {}},
      {"horizontal axis, logarithm of values at or below zero", false, false,
       [](Sinograms& t) {
         t.p.TAKE_LOGARITHM = true;
         for (int proj : {3, 77, 150})
           write_image(t.projection_name(proj), [](int x, int) { return x == 2 ? DARK - 5.0 : DARK + 50.0; });
       }},
      {"unreadable projections here and there", true, false,
       [](Sinograms& t) {
         write_image(t.projection_name(5), [](int, int) { return 50.0; }, {{"Compression", "gzip"}});
         write_image(t.projection_name(101), [](int, int) { return 50.0; }, {}, 1);
         test::write_file(t.projection_name(102), "{\nImage = 1;Dim_1");  // the header ends early
         write_image(t.projection_name(229), [](int, int) { return 50.0; }, {}, 2);
       }},
      {"a projection missing in the middle", true, false,
       [](Sinograms& t) {
         write_image(t.projection_name(40), [](int, int) { return 50.0; }, {}, 1);
         std::filesystem::remove(t.projection_name(117));
       }},
      {"changing flat field, moved on every 25 projections", true, true,
       [](Sinograms& t) {
         write_image(t.projection_name(8), [](int, int) { return 50.0; }, {}, 1);
         write_image(t.projection_name(101), [](int, int) { return 50.0; }, {{"Compression", "gzip"}});
       }},
      {"type and byte order carried from file to file", true, false,
       [&](Sinograms& t) {
         named_16_bit(t.projection_name(30), 60);
         for (int proj = 31; proj <= 60; ++proj) bare_16_bit(t.projection_name(proj), 40 + proj);
         write_image(t.projection_name(61), [](int, int) { return 70.0; });
         // Read as the reals of the file before it: 0x42F042F0 is 120.13 (pixels of 16 bits twice as many).
         bare_16_bit(t.projection_name(62), 0x42F0, 2 * BINS * ROWS);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct Result {
      std::string console, position;
      Status status;
      std::vector<float> sinograms;
    };
    std::vector<Result> results;
    for (int threads = 1; threads <= 3; ++threads) {
      p = ZEF_PARAMETERS{};
      SetUp();
      p.NUM_LAST_IMAGE = PROJECTIONS - 1;
      p.ROTATION_VERTICAL = c.vertical;
      if (c.changing_flat) {
        p.FLATFIELD_CHANGING = true;
        p.FF_PREFIX = dir.file("flat_");
        p.FF_NUMBER_LENGTH_VARIES = false;
        p.FF_LENGTH_OF_NUMERICAL_PART = 3;
        p.FF_POSTFIX = ".edf";
        p.FF_NUM_FIRST_IMAGE = 0;
        p.FF_FILE_INTERVAL = 25;
        p.FF_NUM_LAST_IMAGE = 140;  // the pair moves on at 100 and 200, after the "Inputting from" line
        for (int number = 0; number <= 150; number += 5)
          write_image(dir.file("flat_" + std::string(number < 10 ? "00" : number < 100 ? "0" : "") +
                               std::to_string(number) + ".edf"),
                      [number](int x, int y) { return DARK + 100.0 + number + x + y; });
      }
      for (int proj = 4; proj <= PROJECTIONS; ++proj) write_projection(proj);
      c.change(*this);
      zef_set_threads(threads);
      Result r;
      r.console = run(1, c.vertical ? ROWS : BINS, PROJECTIONS);
      zef_set_threads(1);
      r.status = status;
      r.position = st_position();
      r.sinograms = sinograms;
      results.push_back(r);
      TearDown();
    }
    // Up to the end of the loop: one thread leaves the lines after it as they
    // were (-7).
    const int slices = c.vertical ? ROWS : BINS, bins = c.vertical ? BINS : ROWS;
    int lines = 0;
    while (lines < PROJECTIONS && results[0].sinograms[std::size_t(lines) * std::size_t(bins)] != -7.0f) ++lines;
    EXPECT_EQ(lines < PROJECTIONS, results[0].status != STATUS_GOOD);
    if (results[0].status == STATUS_GOOD) {
      // One "Inputting from" line for projections 1, 101 and 201.
      std::size_t lines_of_100 = 0;
      for (std::size_t at = 0; (at = results[0].console.find("INFO: Inputting from ", at)) != std::string::npos; ++at)
        ++lines_of_100;
      EXPECT_EQ(lines_of_100, 3u) << results[0].console;
      EXPECT_NE(results[0].console.find("INFO: Inputting from " + projection_name(201) + " (and onwards)"),
                std::string::npos)
          << results[0].console;
    }
    for (int threads = 2; threads <= 3; ++threads) {
      const Result& r = results[std::size_t(threads - 1)];
      EXPECT_EQ(r.console, results[0].console) << threads << " threads";
      EXPECT_EQ(r.status, results[0].status) << threads << " threads";
      EXPECT_EQ(r.position, results[0].position) << threads << " threads";
      int differ = 0;
      for (int s = 0; s < slices; ++s)
        for (int proj = 0; proj < lines; ++proj)
          for (int b = 0; b < bins; ++b) {
            const std::size_t e = std::size_t(b) + std::size_t(bins) * (std::size_t(proj) + PROJECTIONS * std::size_t(s));
            if (std::memcmp(&r.sinograms[e], &results[0].sinograms[e], sizeof(float)) != 0) ++differ;
          }
      EXPECT_EQ(differ, 0) << threads << " threads";
    }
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
