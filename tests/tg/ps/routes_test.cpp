// The PostScript driver's own masked real cell array against the core's
// default (the core maps the data onto colour indices and draws a cell array):
// the same picture by two routes.
#include <gtest/gtest.h>

#include <cmath>

#include "tg/ps/ps_support.hpp"

namespace zef {
namespace {

using Records = std::vector<std::string>;

// The PostScript driver with its masked real cell array taken away.
class WithoutMaskedCellArrays final : public TgPostScriptDriver {
 public:
  // Each method below forwards to a real PostScript driver; the masked real cell array is the one
  // method not overridden, so it is left to TgPostScriptDriver and the core's route draws it.
  WithoutMaskedCellArrays() : inner_(tg_ps_make_driver()) {}
  void open(std::int32_t u, std::int32_t r, std::int32_t l, bool c, Status& s) override { inner_->open(u, r, l, c, s); }
  void transform(const TgRect& d, const TgRect& v, Status& s) override { inner_->transform(d, v, s); }
  void update(Status& s) override { inner_->update(s); }
  void clear(Status& s) override { inner_->clear(s); }
  void clip(bool on, const TgRect& c, Status& s) override { inner_->clip(on, c, s); }
  void line_style(std::int32_t v, Status& s) override { inner_->line_style(v, s); }
  void line_width(float v, Status& s) override { inner_->line_width(v, s); }
  void line_colour(float r, float g, float b, Status& s) override { inner_->line_colour(r, g, b, s); }
  void fill_colour(float r, float g, float b, Status& s) override { inner_->fill_colour(r, g, b, s); }
  void text_colour(float r, float g, float b, Status& s) override { inner_->text_colour(r, g, b, s); }
  void marker_colour(float r, float g, float b, Status& s) override { inner_->marker_colour(r, g, b, s); }
  void text_font(std::int32_t v, Status& s) override { inner_->text_font(v, s); }
  void text_height(float v, Status& s) override { inner_->text_height(v, s); }
  void text_alignment(std::int32_t h, std::int32_t v, Status& s) override { inner_->text_alignment(h, v, s); }
  void text_angle(float v, Status& s) override { inner_->text_angle(v, s); }
  void marker_type(std::int32_t v, Status& s) override { inner_->marker_type(v, s); }
  void marker_scale(float v, Status& s) override { inner_->marker_scale(v, s); }
  void polyline(std::span<const float> x, std::span<const float> y, Status& s) override { inner_->polyline(x, y, s); }
  void fill_area(std::span<const float> x, std::span<const float> y, Status& s) override {
    inner_->fill_area(x, y, s);
  }
  void text(float x, float y, std::string_view t, Status& s) override { inner_->text(x, y, t, s); }
  void cell_array(const TgCellRegion& r, std::span<const std::int32_t> a, Status& s) override {
    inner_->cell_array(r, a, s);
  }

 private:
  // The wrapped driver, owned by the wrapper.
  std::unique_ptr<TgPostScriptDriver> inner_;
};

// What one route produced: the pixel data of its cell array as written in the file, and the page
// Ghostscript rendered.
struct Drawn {
  std::string pixels;  // the hexadecimal pixel records of the one cell array
  test::Page page;
};

class TwoRoutes : public test::PsTest {
 protected:
  // Draws a 7 x 5 region of a 9 x 6 array of values from -1 to 12 over 0 .. 10,
  // with every fifth element masked in colour 46, and renders the page.
  Drawn draw(bool colour) {
    // 21 is the colour and 23 the grey portrait PostScript type.
    open_workstation(colour ? 21 : 23);
    TG_DATAWINDOW(0.0f, 0.0f, 10.0f, 10.0f, status);
    std::vector<float> data(54);
    std::vector<std::uint8_t> mask(54, 0);
    for (std::size_t i = 0; i < data.size(); ++i) {
      // Since 7 and 54 share no factor, (i * 7) % 54 visits each of 0..53 once, so the values
      // spread evenly over -1..12 in scrambled order; i = 1 gives -1 + 13 * 7 / 53 = 0.717.
      data[i] = -1.0f + 13.0f * static_cast<float>((i * 7) % 54) / 53.0f;
      // Every fifth element is masked with a mask value of 1, 2 or 3, so both routes must agree on
      // each nonzero value.
      if (i % 5 == 0) mask[i] = static_cast<std::uint8_t>(1 + i % 3);
    }
    // The region starts at column 2, row 1 and takes 7 x 5 = 35 cells; limits 0..10 lie inside the
    // data's range, so values below and above them occur.
    TG_RMASKCELLARRAY(true, 1.0f, 1.0f, 8.0f, 6.0f, 9, 6, 2, 1, 7, 5, data, mask, 0.0f, 10.0f, 46, status);
    TG_UPDATE(2, 0, status);
    EXPECT_EQ(status, STATUS_GOOD);
    TG_CLOSE_WK(2, status);
    Drawn drawn;
    const Records records = test::records_of(finish());
    bool in_pixels = false;
    for (const std::string& r : records) {
      // The hexadecimal data starts after a record ending in " ca" without "string" in it, and
      // runs until a record that is empty or holds anything but uppercase hex digits.
      if (r.size() > 3 && r.compare(r.size() - 3, 3, " ca") == 0 && r.find("string") == std::string::npos) {
        in_pixels = true;
        continue;
      }
      if (in_pixels && (r.empty() || r.find_first_not_of("0123456789ABCDEF") != std::string::npos)) break;
      if (in_pixels) drawn.pixels += r;
    }
    const test::Rendering rendering = test::render(name, 72);
    EXPECT_EQ(rendering.exit_code, 0) << rendering.output;
    // A wrong page count leaves page at its default, which the width check in the test then
    // catches.
    if (rendering.pages.size() == 1) drawn.page = rendering.pages[0];
    return drawn;
  }
};

TEST_F(TwoRoutes, DriverAndCoreDrawTheSameMaskedCellArray) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour file" : "grey file");
    // Each route starts with a fresh status and driver and a reopened library, so nothing of the
    // first drawing carries into the second.
    ST_DEF_SYSTEM(status);
    tg_set_postscript_driver(tg_ps_make_driver());
    reopen();
    TG_OPEN(0, status);
    const Drawn own = draw(colour);

    ST_DEF_SYSTEM(status);
    tg_set_postscript_driver(std::make_unique<WithoutMaskedCellArrays>());
    reopen();
    TG_OPEN(0, status);
    const Drawn core = draw(colour);

    // 35 cells at two hex digits each give 70 characters.
    ASSERT_EQ(own.pixels.size(), 70u);
    EXPECT_EQ(own.pixels, core.pixels);
    ASSERT_GT(own.page.width, 0);
    // Both the bytes in the file and the rendered pixels must match.
    EXPECT_EQ(own.page.rgb, core.page.rgb);
  }
}

}  // namespace
}  // namespace zef
