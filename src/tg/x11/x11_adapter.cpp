/*
 * Adapts the core's window-driver interface to the TG_X11_ routines. Each virtual method passes
 * its arguments on to the matching routine, either unchanged or unpacked from rectangles and cell
 * regions, and that routine keeps all drawing state in one per-process object. The adapter has no
 * fields of its own, so every instance drives the same workstation. tg_x11_driver makes an
 * adapter, and tg_x11_install hands one to the core.
 */
#include "tg/x11/x11_adapter.hpp"

#include <algorithm>
#include <cstdint>

#include "tg/x11/x11_driver.hpp"

namespace zef {
namespace {

class X11WindowDriver final : public TgWindowDriver {
 public:
  void open(std::int32_t format, std::int32_t colour_index_1, std::int32_t colour_index_2,
            std::int32_t width_pixels, std::int32_t height_pixels, std::int32_t& error) override {
    // TG_X11_OPEN ignores both colour indices. A size outside 1 .. 16384, or a window or PNG
    // folder that cannot be made, sets error to 1.
    TG_X11_OPEN(format, colour_index_1, colour_index_2, width_pixels, height_pixels, error);
  }
  void close() override { TG_X11_CLOSE(); }
  void update() override { TG_X11_UPDATE(); }
  void clear(std::int32_t& error) override { TG_X11_CLEAR(error); }
  void colour_range(std::int32_t& first_device, std::int32_t& last_device, std::int32_t& first_image,
                    std::int32_t& last_image) override {
    // After an opening this reports device indices 1 .. 255 and image indices 9 .. 255, until a
    // colour map sets the image range.
    TG_X11_COLOURRANGE(first_device, last_device, first_image, last_image);
  }
  void colour_map(std::int32_t first_index, std::int32_t last_index, const TgColourTable& table,
                  std::int32_t first_image, std::int32_t last_image, std::int32_t& error) override {
    // The leading 0 fills the routine's unused slot. The table is indexed from 0, so entries FIRST
    // .. LAST must lie inside it; otherwise error is 1 and nothing changes.
    TG_X11_COLOURMAP(0, first_index, last_index, table, first_image, last_image, error);
  }
  void transform(const TgRect& data_window, const TgRect& viewport, std::int32_t& error) override {
    // Both rectangles are unpacked in the order xmin, ymin, xmax, ymax: the world window first,
    // then the viewport in page units.
    TG_X11_TRANSFORM(data_window.xmin, data_window.ymin, data_window.xmax, data_window.ymax, viewport.xmin,
                     viewport.ymin, viewport.xmax, viewport.ymax, error);
  }
  void clip(bool on, const TgRect& clip_window, std::int32_t& error) override {
    TG_X11_CLIP(on, clip_window.xmin, clip_window.ymin, clip_window.xmax, clip_window.ymax, error);
  }
  // The routine only stores the flag, and image scaling stays linear.
  void zscaling(bool log_scaling) override { TG_X11_ZSCALING(log_scaling); }

  void line_style(std::int32_t style, std::int32_t& error) override { TG_X11_LINESTYLE(style, error); }
  void line_width(float width, std::int32_t& error) override { TG_X11_LINEWIDTH(width, error); }
  void line_colour(std::int32_t index, std::int32_t& error) override { TG_X11_LINECOLOUR(index, error); }
  void fill_colour(std::int32_t index, std::int32_t& error) override { TG_X11_FILLCOLOUR(index, error); }
  void text_font(std::int32_t font, std::int32_t& error) override { TG_X11_TEXTFONT(font, error); }
  void text_colour(std::int32_t index, std::int32_t& error) override { TG_X11_TEXTCOLOUR(index, error); }
  void text_height(float page_height, std::int32_t& error) override { TG_X11_TEXTHEIGHT(page_height, error); }
  void text_alignment(std::int32_t horizontal, std::int32_t vertical, std::int32_t& error) override {
    TG_X11_TEXTALIGNMENT(horizontal, vertical, error);
  }
  void text_angle(float radians, std::int32_t& error) override { TG_X11_TEXTANGLE(radians, error); }
  void marker_type(std::int32_t type, std::int32_t& error) override { TG_X11_MARKERTYPE(type, error); }
  void marker_scale(float scale, std::int32_t& error) override { TG_X11_MARKERSCALE(scale, error); }
  void marker_colour(std::int32_t index, std::int32_t& error) override { TG_X11_MARKERCOLOUR(index, error); }

  void polyline(std::span<const float> x, std::span<const float> y, std::int32_t& error) override {
    // count takes the shorter span, so spans of unequal size never make the routine read past
    // either one.
    TG_X11_PL(count(x, y), x, y, error);
  }
  TgDrawn polymarker(std::span<const float> x, std::span<const float> y, std::int32_t& error) override {
    // TG_X11_PM draws every marker type itself, so the core is always told the markers are done.
    // Any problem shows only in error.
    TG_X11_PM(count(x, y), x, y, error);
    return TgDrawn::done;
  }
  void fill_area(std::span<const float> x, std::span<const float> y, std::int32_t& error) override {
    TG_X11_FA(count(x, y), x, y, error);
  }
  void text(float x, float y, std::string_view text, std::int32_t& error) override {
    // This routine takes error before the text, unlike every other routine here.
    TG_X11_TEXTC(x, y, error, text);
  }
  void cell_array(const TgCellRegion& r, std::span<const std::int32_t> indices, std::int32_t& error) override {
    // The region's fields go in the order XDIM, YDIM, XSTRELM, YSTRELM, XNUMELM, YNUMELM, which
    // the routine checks against the array's size.
    TG_X11_CA(r.x1, r.y1, r.x2, r.y2, r.xdim, r.ydim, r.xstrelm, r.ystrelm, r.xnumelm, r.ynumelm, indices, error);
  }
  TgDrawn masked_cell_array(bool masking, const TgCellRegion& r, std::span<const float> data,
                            std::span<const std::uint8_t> mask, float min, float max, std::int32_t masked_index,
                            std::int32_t& error) override {
    TG_X11_RMCA(masking, r.x1, r.y1, r.x2, r.y2, r.xdim, r.ydim, r.xstrelm, r.ystrelm, r.xnumelm, r.ynumelm, data,
                mask, min, max, masked_index, error);
    // The image is always drawn by the driver itself. A region outside the array or a failed
    // allocation shows only in error.
    return TgDrawn::done;
  }
  void text_width(std::string_view text, float& width) override {
    // TG_X11_TEXTWIDTH measures at most this many characters, so the whole view is measured.
    TG_X11_TEXTWIDTH(static_cast<int>(text.size()), width, text);
  }

 private:
  // The core hands over spans of equal size; a call draws at most 2^31 - 1 points.
  static int count(std::span<const float> x, std::span<const float> y) {
    const std::size_t n = std::min(x.size(), y.size());
    // Example: spans of 3 and 5 floats give 3, so only the first three x values are used.
    return n > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n);
  }
};

}  // namespace

// Each call makes a new, stateless adapter over the same shared driver state.
std::unique_ptr<TgWindowDriver> tg_x11_driver() { return std::make_unique<X11WindowDriver>(); }

// Hands ownership of a fresh adapter to the core.
void tg_x11_install() { tg_set_window_driver(tg_x11_driver()); }

}  // namespace zef
