// Drawing with the graphics styles: lines, fills and text in graphics colours.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "tg/tg.hpp"

namespace zef {

using gs_internal::fail;

void GS_LINESTYLE(std::int32_t line_type, float width, std::int32_t colour, Status& status) {
  constexpr std::string_view position = "Subroutine GS_LINESTYLE V0.1";
  if (!st_enter(status, position)) return;
  // Written as a negated test so that a NaN width is rejected as well as zero or negative ones.
  if (!(width > 0.0f)) return fail(status, ST_REAL_RANGE_DIM1, position);
  if (colour < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  // A colour above GS_NUM_COLOURS is caught inside gs_device_colour, which sets status and returns
  // index 0.
  const std::int32_t index = gs_device_colour(colour, status);
  TG_LINESTYLE(line_type, status);
  TG_LINEWIDTH(width, status);
  TG_LINECOLOUR(index, status);
}

// Only the colour is applied; the style argument has no effect on the fill.
void GS_FILLSTYLE(std::int32_t /*style*/, std::int32_t colour, Status& status) {
  constexpr std::string_view position = "Subroutine GS_FILLSTYLE V0.1";
  if (!st_enter(status, position)) return;
  if (colour < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  const std::int32_t index = gs_device_colour(colour, status);
  TG_FILLCOLOUR(index, status);
}

void GS_TEXTSTYLE(std::int32_t font, std::int32_t colour, float height, float /*ignored_1*/, float /*ignored_2*/,
                  float /*ignored_3*/, std::int32_t horizontal, std::int32_t vertical, float up_x, float up_y,
                  Status& status) {
  constexpr std::string_view position = "Subroutine GS_TEXTSTYLE V0.1";
  if (!st_enter(status, position)) return;
  // The rejected height is printed to standard output and flushed before status is set. The
  // negated test also rejects NaN.
  if (!(height > 0.0f)) {
    std::printf("height = %g\n", static_cast<double>(height));
    std::fflush(stdout);
    return fail(status, ST_REAL_RANGE_DIM1, position);
  }
  const std::int32_t index = gs_device_colour(colour, status);
  double degrees = 0.0;
  // Turns the up vector into an angle with straight up as 0 degrees. For example, up (-1, 0) gives
  // (pi - pi/2) in degrees = 90, and (1, 0) gives -90. A zero vector keeps 0.
  if (up_x != 0.0f || up_y != 0.0f)
    degrees = (std::atan2(static_cast<double>(up_y), static_cast<double>(up_x)) - std::numbers::pi / 2.0) * 180.0 /
              std::numbers::pi;
  TG_TEXTFONT(font, status);
  TG_TEXTCOLOUR(index, status);
  TG_TEXTHEIGHT(height, status);
  TG_TEXTALIGNMENT(horizontal, vertical, status);
  TG_TEXTANGLE(static_cast<float>(degrees), status);
}

void GS_LINE(float x1, float y1, float x2, float y2, Status& status) {
  if (!st_enter(status, "Subroutine GS_LINE V0.1")) return;
  const float x[2] = {x1, x2};
  const float y[2] = {y1, y2};
  TG_POLYLINE(2, x, y, status);
}

void GS_RECTANGLE(float x1, float y1, float x2, float y2, bool outline, bool fill, Status& status) {
  if (!st_enter(status, "Subroutine GS_RECTANGLE V0.1")) return;
  const float x[5] = {x1, x2, x2, x1, x1};
  const float y[5] = {y1, y1, y2, y2, y1};
  // The fill uses the first four corners. The outline uses all five points so that it closes back
  // at (x1, y1), and it is drawn after the fill so that it stays on top.
  if (fill) TG_FILLAREA(4, x, y, status);
  if (outline) TG_POLYLINE(5, x, y, status);
}

}  // namespace zef
