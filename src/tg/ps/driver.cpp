// The PostScript driver as the core's class-20 driver.
#include "tg/ps/tg_ps.hpp"

namespace zef {
namespace {

// Each entry forwards to the matching TG_PS_ routine. Rectangles are unpacked as xmin, ymin, xmax,
// ymax, the cell region is unpacked field by field, and the x span's size is passed as the point
// count.
class PostScriptDriver final : public TgPostScriptDriver {
 public:
  void open(std::int32_t unit, std::int32_t region_selector, std::int32_t landscape, bool colour,
            Status& status) override {
    TG_PS_OPEN(unit, region_selector, landscape, colour, status);
  }
  void transform(const TgRect& d, const TgRect& v, Status& status) override {
    // The data window comes first and the viewport second, matching the routine's argument order.
    TG_PS_TRANSFORM(d.xmin, d.ymin, d.xmax, d.ymax, v.xmin, v.ymin, v.xmax, v.ymax, status);
  }
  void update(Status& status) override { TG_PS_UPDATE(status); }
  void clear(Status& status) override { TG_PS_CLEAR(status); }
  void clip(bool on, const TgRect& c, Status& status) override {
    TG_PS_CLIP(on, c.xmin, c.ymin, c.xmax, c.ymax, status);
  }
  void line_style(std::int32_t style, Status& status) override { TG_PS_LINESTYLE(style, status); }
  void line_width(float width, Status& status) override { TG_PS_LINEWIDTH(width, status); }
  void line_colour(float r, float g, float b, Status& status) override { TG_PS_LINECOLOUR(r, g, b, status); }
  void fill_colour(float r, float g, float b, Status& status) override { TG_PS_FILLCOLOUR(r, g, b, status); }
  void text_colour(float r, float g, float b, Status& status) override { TG_PS_TEXTCOLOUR(r, g, b, status); }
  void marker_colour(float r, float g, float b, Status& status) override { TG_PS_MARKERCOLOUR(r, g, b, status); }
  void text_font(std::int32_t font, Status& status) override { TG_PS_TEXTFONT(font, status); }
  void text_height(float height, Status& status) override { TG_PS_TEXTHEIGHT(height, status); }
  void text_alignment(std::int32_t h, std::int32_t v, Status& status) override {
    TG_PS_TEXTALIGNMENT(h, v, status);
  }
  void text_angle(float degrees, Status& status) override { TG_PS_TEXTANGLE(degrees, status); }
  void marker_type(std::int32_t type, Status& status) override { TG_PS_MARKERTYPE(type, status); }
  void marker_scale(float scale, Status& status) override { TG_PS_MARKERSCALE(scale, status); }
  void polyline(std::span<const float> x, std::span<const float> y, Status& status) override {
    // Only the x size is passed, so both spans must have the same length; point_primitive trims
    // both to N.
    TG_PS_PL(static_cast<std::int32_t>(x.size()), x, y, status);
  }
  TgDrawn polymarker(std::span<const float> x, std::span<const float> y, Status& status) override {
    TG_PS_PM(static_cast<std::int32_t>(x.size()), x, y, status);
    // Always reports done, so TG_POLYMARKER never uses its line fallback for PostScript.
    return TgDrawn::done;
  }
  void fill_area(std::span<const float> x, std::span<const float> y, Status& status) override {
    TG_PS_FA(static_cast<std::int32_t>(x.size()), x, y, status);
  }
  void text(float x, float y, std::string_view text, Status& status) override { TG_PS_TEXT(x, y, text, status); }
  void cell_array(const TgCellRegion& r, std::span<const std::int32_t> indices, Status& status) override {
    TG_PS_CA(r.x1, r.y1, r.x2, r.y2, r.xdim, r.ydim, r.xstrelm, r.ystrelm, r.xnumelm, r.ynumelm, indices, status);
  }
  TgDrawn masked_cell_array(bool masking, const TgCellRegion& r, std::span<const float> data,
                            std::span<const std::uint8_t> mask, float min, float max, std::int32_t masked_index,
                            Status& status) override {
    TG_PS_RMCA(masking, r.x1, r.y1, r.x2, r.y2, r.xdim, r.ydim, r.xstrelm, r.ystrelm, r.xnumelm, r.ynumelm, data,
               mask, min, max, masked_index, status);
    // Always reports done, so TG_RMASKCELLARRAY never maps the region itself for PostScript.
    return TgDrawn::done;
  }
};

}  // namespace

// The caller owns the new driver through the returned pointer.
std::unique_ptr<TgPostScriptDriver> tg_ps_make_driver() { return std::make_unique<PostScriptDriver>(); }

}  // namespace zef
