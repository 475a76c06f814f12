// Attribute setters: checked here, stored by the drivers.
#include <cstdio>

#include "io/messages.hpp"
#include "tg/core.hpp"
#include "tg/tg.hpp"

namespace zef {

using tg_core::fail;
using tg_core::Reach;
using tg_core::state;

namespace {

constexpr Status window_fault = ST_MOD_TG + ST_ARRAY_DIM1;  // 130001
constexpr Status other_fault = ST_MOD_TG + ST_OTHER;        // 139999

const TgRgb& rgb_of(std::int32_t index) { return state().colours.table[static_cast<std::size_t>(index)]; }

void print_value(const char* format, std::int32_t value) {
  char line[64];
  std::snprintf(line, sizeof line, format, value);
  io_write_always(line);
}

// PostScript has no inverse video and no colour beyond the table: such an
// index is not passed on (true when it may be).
bool postscript_colour(std::int32_t index) {
  if (index == 0 || index == -1) {
    io_write_always("WARNING: The PostScript driver does not support inverse video");
    return false;
  }
  if (index >= TG_NUM_COLOURS) {
    io_write_always("WARNING: The PostScript driver has no colour index 256");
    return false;
  }
  return true;
}

}  // namespace

void TG_LINESTYLE(std::int32_t style, Status& status) {
  constexpr std::string_view position = "Subroutine TG_LINESTYLE V0.1";
  if (!st_enter(status, position)) return;
  if (style < 0 || style > 4) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) {
        d.line_style(style, error);
        state().window_shadow.line_style = style;
      },
      [&](TgPostScriptDriver& d, Status& s) {
        d.line_style(style, s);
        state().postscript_shadow.line_style = style;
      },
      status);
}

void TG_LINEWIDTH(float width, Status& status) {
  constexpr std::string_view position = "Subroutine TG_LINEWIDTH V0.1";
  if (!st_enter(status, position)) return;
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) {
        d.line_width(width, error);
        state().window_shadow.line_width = width;
      },
      [&](TgPostScriptDriver& d, Status& s) {
        d.line_width(width, s);
        state().postscript_shadow.line_width = width;
      },
      status);
}

void TG_LINECOLOUR(std::int32_t index, Status& status) {
  constexpr std::string_view position = "Subroutine TG_LINECOLOUR V0.1";
  if (!st_enter(status, position)) return;
  if (index < -1 || index > TG_NUM_COLOURS) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) {
        d.line_colour(index, error);
        state().window_shadow.line_colour = index;
      },
      [&](TgPostScriptDriver& d, Status& s) {
        if (!postscript_colour(index)) return;
        const TgRgb& c = rgb_of(index);
        d.line_colour(c.red, c.green, c.blue, s);
        state().postscript_shadow.line_colour = index;
      },
      status);
}

void TG_FILLCOLOUR(std::int32_t index, Status& status) {
  constexpr std::string_view position = "Subroutine TG_FILLCOLOUR V0.1";
  if (!st_enter(status, position)) return;
  if (index < 0 || index >= TG_NUM_COLOURS) {
    print_value("Error: colour_index = %10d", index);
    return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  }
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) { d.fill_colour(index, error); },
      [&](TgPostScriptDriver& d, Status& s) {
        const TgRgb& c = rgb_of(index);
        d.fill_colour(c.red, c.green, c.blue, s);
      },
      status);
}

void TG_TEXTFONT(std::int32_t font, Status& status) {
  constexpr std::string_view position = "Subroutine TG_TEXTFONT V0.1";
  if (!st_enter(status, position)) return;
  if (font != 1 && font != 2) {
    print_value("font_index = %6d", font);
    return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  }
  state().text.font = font;
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) { d.text_font(font, error); },
      [&](TgPostScriptDriver& d, Status& s) { d.text_font(font, s); }, status);
}

void TG_TEXTCOLOUR(std::int32_t index, Status& status) {
  constexpr std::string_view position = "Subroutine TG_TEXTCOLOUR V0.1";
  if (!st_enter(status, position)) return;
  if (index < 0 || index >= TG_NUM_COLOURS) {
    print_value("colour_index = %6d", index);
    return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  }
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) { d.text_colour(index, error); },
      [&](TgPostScriptDriver& d, Status& s) {
        const TgRgb& c = rgb_of(index);
        d.text_colour(c.red, c.green, c.blue, s);
      },
      status);
}

void TG_TEXTHEIGHT(float height, Status& status) {
  constexpr std::string_view position = "Subroutine TG_TEXTHEIGHT V0.1";
  if (!st_enter(status, position)) return;
  if (!(height > 0.0f)) return fail(status, ST_MOD_TG + ST_REAL_RANGE_DIM1, position);
  const TgRect& d = state().transform.data_window;
  const TgRect& v = state().transform.viewport;
  float page_height = height * (v.ymax - v.ymin) / (d.ymax - d.ymin);
  if (page_height < 0.005f) page_height = 0.005f;  // the smallest legible text
  state().text.height = page_height;
  tg_core::dispatch(
      Reach::active, other_fault, position,
      [&](TgWindowDriver& dr, std::int32_t& error) { dr.text_height(page_height, error); },
      [&](TgPostScriptDriver& dr, Status& s) { dr.text_height(page_height, s); }, status);
}

void TG_TEXTALIGNMENT(std::int32_t horizontal, std::int32_t vertical, Status& status) {
  constexpr std::string_view position = "Subroutine TG_TEXTALIGNMENT V0.1";
  if (!st_enter(status, position)) return;
  tg_core::dispatch(
      Reach::active, other_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) { d.text_alignment(horizontal, vertical, error); },
      [&](TgPostScriptDriver& d, Status& s) { d.text_alignment(horizontal, vertical, s); }, status);
}

void TG_TEXTANGLE(float degrees, Status& status) {
  constexpr std::string_view position = "Subroutine TG_TEXTANGLE V0.1";
  if (!st_enter(status, position)) return;
  // Radians for the window, through pi as a 32-bit real.
  const float radians = degrees * 3.14159265f / 180.0f;
  tg_core::dispatch(
      Reach::active, ST_MOD_TG + ST_ALLOCATION, position,
      [&](TgWindowDriver& d, std::int32_t& error) { d.text_angle(radians, error); },
      [&](TgPostScriptDriver& d, Status& s) { d.text_angle(degrees, s); }, status);
}

void TG_MARKERTYPE(std::int32_t type, Status& status) {
  constexpr std::string_view position = "Subroutine TG_MARKERTYPE V0.1";
  if (!st_enter(status, position)) return;
  if (type < 1 || type > 5) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) {
        d.marker_type(type, error);
        state().window_shadow.marker_type = type;
      },
      [&](TgPostScriptDriver& d, Status& s) {
        d.marker_type(type, s);
        state().postscript_shadow.marker_type = type;
      },
      status);
}

void TG_MARKERSCALE(float scale, Status& status) {
  constexpr std::string_view position = "Subroutine TG_MARKERSCALE V0.1";
  if (!st_enter(status, position)) return;
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) {
        d.marker_scale(scale, error);
        state().window_shadow.marker_scale = scale;
      },
      [&](TgPostScriptDriver& d, Status& s) {
        d.marker_scale(scale, s);
        state().postscript_shadow.marker_scale = scale;
      },
      status);
}

void TG_MARKERCOLOUR(std::int32_t index, Status& status) {
  constexpr std::string_view position = "Subroutine TG_MARKERCOLOUR V0.1";
  if (!st_enter(status, position)) return;
  if (index < 1 || index > TG_NUM_COLOURS) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  tg_core::dispatch(
      Reach::active, window_fault, position,
      [&](TgWindowDriver& d, std::int32_t& error) {
        d.marker_colour(index, error);
        state().window_shadow.marker_colour = index;
      },
      [&](TgPostScriptDriver& d, Status& s) {
        if (!postscript_colour(index)) return;
        const TgRgb& c = rgb_of(index);
        d.marker_colour(c.red, c.green, c.blue, s);
        state().postscript_shadow.marker_colour = index;
      },
      status);
}

}  // namespace zef
