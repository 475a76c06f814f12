// A PostScript workstation on a file in a temporary folder, and Ghostscript
// renderings of the file as RGB pixels.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "io/platform.hpp"
#include "io/units.hpp"
#include "support/test_support.hpp"
#include "tg/ps/tg_ps.hpp"
#include "tg/tg.hpp"
#include "tg/tg_state.hpp"

namespace zef::test {

inline constexpr int PS_UNIT = 17;

// Records of a file, one per element, without their line ends.
inline std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    records.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return records;
}

struct Rgb8 {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb8& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// An RGB page as Ghostscript rendered it; (0, 0) is the top left pixel.
struct Page {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  Rgb8 at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  // The pixel under a point of the page given in tenths of a PostScript point
  // (the driver's page units) at RESOLUTION pixels per inch, portrait A4.
  Rgb8 at_page(double px, double py, int resolution) const {
    const double scale = resolution / 720.0;
    return at(static_cast<int>(px * scale), height - 1 - static_cast<int>(py * scale));
  }
};

inline Page read_png(const std::string& name) {
  Page page;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, name.c_str()) == 0) {
    ADD_FAILURE() << "cannot read " << name << ": " << image.message;
    return page;
  }
  image.format = PNG_FORMAT_RGB;
  page.width = static_cast<int>(image.width);
  page.height = static_cast<int>(image.height);
  page.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, page.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "cannot decode " << name << ": " << image.message;
    page = {};
  }
  return page;
}

struct Rendering {
  int exit_code = -1;
  std::string output;  // Ghostscript's messages
  std::vector<Page> pages;
};

// Runs the PostScript file through Ghostscript (png16m, A4, RESOLUTION pixels
// per inch, no antialiasing) and reads every page it wrote.
inline Rendering render(const std::string& ps_file, int resolution) {
  Rendering result;
  const std::string pattern = ps_file + "-page%d.png";
  const std::string log = ps_file + ".gs.txt";
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -sPAPERSIZE=a4 -dFIXEDMEDIA -r" +
                              std::to_string(resolution) + " -dTextAlphaBits=1 -dGraphicsAlphaBits=1 -sOutputFile='" +
                              pattern + "' '" + ps_file + "' > '" + log + "' 2>&1";
  const int rc = std::system(command.c_str());
  result.exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  result.output = read_file(log);
  for (int page = 1;; ++page) {
    char name[4200];
    std::snprintf(name, sizeof name, pattern.c_str(), page);
    if (!std::filesystem::exists(name)) break;
    result.pages.push_back(read_png(name));
  }
  return result;
}

// A file open on unit 17 with the PostScript driver installed and the library
// open; open_workstation() makes it workstation 2 of DEVICE_TYPE, active.
class PsTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    tg_ps_state() = TgPsState{};
    tg_set_window_driver(nullptr);
    tg_set_postscript_driver(tg_ps_make_driver());
    name = dir.file("page.ps");
    reopen();
    TG_OPEN(0, status);
  }

  // Starts the file afresh on unit 17.
  void reopen() {
    int return_status = -1;
    IO_OPEN_ASCIIFILE(false, "WRITE", PS_UNIT, name, return_status, status);
    ASSERT_EQ(return_status, 0);
  }
  void TearDown() override {
    io_close_unit(PS_UNIT);
    tg_set_postscript_driver(nullptr);
  }

  void open_workstation(std::int32_t device_type) {
    TG_OPEN_WK(2, PS_UNIT, device_type, status);
    TG_ACTIVATE_WK(2, status);
    ASSERT_EQ(status, STATUS_GOOD);
  }

  // Closes the file and returns its text.
  std::string finish() {
    EXPECT_TRUE(io_close_unit(PS_UNIT));
    return read_file(name);
  }

  // The records written after the prologue, without the page comments.
  std::vector<std::string> body() {
    const std::vector<std::string> all = records_of(finish());
    std::size_t k = 0;
    while (k < all.size() && all[k] != "% End of prologue") ++k;
    EXPECT_LT(k, all.size()) << "no end of prologue";
    std::vector<std::string> records;
    for (++k; k < all.size(); ++k)
      if (!all[k].starts_with("%%Page: ")) records.push_back(all[k]);
    return records;
  }

  TempDir dir;
  std::string name;
};

}  // namespace zef::test

namespace zef::test {

// A window driver that draws nothing and answers chosen colour ranges, for
// giving the core the image colour indices of a test.
class RangeWindowDriver final : public TgWindowDriver {
 public:
  explicit RangeWindowDriver(std::array<std::int32_t, 4> ranges) : ranges_(ranges) {}
  void open(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t& e) override { e = 0; }
  void close() override {}
  void update() override {}
  void clear(std::int32_t& e) override { e = 0; }
  void colour_range(std::int32_t& fd, std::int32_t& ld, std::int32_t& fi, std::int32_t& li) override {
    fd = ranges_[0];
    ld = ranges_[1];
    fi = ranges_[2];
    li = ranges_[3];
  }
  void colour_map(std::int32_t, std::int32_t, const TgColourTable&, std::int32_t, std::int32_t,
                  std::int32_t& e) override {
    e = 0;
  }
  void transform(const TgRect&, const TgRect&, std::int32_t& e) override { e = 0; }
  void clip(bool, const TgRect&, std::int32_t& e) override { e = 0; }
  void zscaling(bool) override {}
  void line_style(std::int32_t, std::int32_t& e) override { e = 0; }
  void line_width(float, std::int32_t& e) override { e = 0; }
  void line_colour(std::int32_t, std::int32_t& e) override { e = 0; }
  void fill_colour(std::int32_t, std::int32_t& e) override { e = 0; }
  void text_font(std::int32_t, std::int32_t& e) override { e = 0; }
  void text_colour(std::int32_t, std::int32_t& e) override { e = 0; }
  void text_height(float, std::int32_t& e) override { e = 0; }
  void text_alignment(std::int32_t, std::int32_t, std::int32_t& e) override { e = 0; }
  void text_angle(float, std::int32_t& e) override { e = 0; }
  void marker_type(std::int32_t, std::int32_t& e) override { e = 0; }
  void marker_scale(float, std::int32_t& e) override { e = 0; }
  void marker_colour(std::int32_t, std::int32_t& e) override { e = 0; }
  void polyline(std::span<const float>, std::span<const float>, std::int32_t& e) override { e = 0; }
  void fill_area(std::span<const float>, std::span<const float>, std::int32_t& e) override { e = 0; }
  void text(float, float, std::string_view, std::int32_t& e) override { e = 0; }
  void cell_array(const TgCellRegion&, std::span<const std::int32_t>, std::int32_t& e) override { e = 0; }
  void text_width(std::string_view, float& width) override { width = 0.0f; }

 private:
  std::array<std::int32_t, 4> ranges_;
};

// Makes the core's device and image colour indices those of RANGES (first
// and last device index, first and last image index) with their default colours.
inline void use_colour_ranges(std::array<std::int32_t, 4> ranges, Status& status) {
  tg_set_window_driver(std::make_unique<RangeWindowDriver>(ranges));
  TG_OPEN_WK(1, 0, 11, status);
  TG_CLOSE_WK(1, status);
  tg_set_window_driver(nullptr);
}

}  // namespace zef::test
