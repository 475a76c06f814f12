// The world to page transform, the clip window and their inquiries.
#include <cstdio>

#include "io/messages.hpp"
#include "tg/core.hpp"
#include "tg/tg.hpp"

namespace zef {

using tg_core::fail;
using tg_core::state;

namespace {

// The ordering checks shared by the three rectangle setters: 130013 when x is
// not ordered, 130014 when y is not.
bool ordered(float xmin, float ymin, float xmax, float ymax, std::string_view position, Status& status) {
  // The negated comparison also rejects NaN bounds and equal bounds, so every stored rectangle has
  // a non-zero width and height. Without that, TG_WC2PC, TG_PC2WC and the drivers would divide by
  // zero. X is checked first, so when both axes are unordered only 130013 is set.
  if (!(xmin < xmax)) {
    fail(status, ST_MOD_TG + ST_RELATION_DIM1, position);
    return false;
  }
  if (!(ymin < ymax)) {
    fail(status, ST_MOD_TG + ST_RELATION_DIM2, position);
    return false;
  }
  return true;
}

// Drivers apply the world-to-page mapping themselves, so every change to the data window or
// viewport must reach every open or active workstation before further drawing. ST_MOD_TG +
// ST_ARRAY_DIM1 is the code handed to dispatch for a driver fault.
void send_transform(std::string_view position, Status& status) {
  const TgTransformState& t = state().transform;
  tg_core::dispatch(
      tg_core::Reach::open_or_active, ST_MOD_TG + ST_ARRAY_DIM1, position,
      [&t](TgWindowDriver& d, std::int32_t& error) { d.transform(t.data_window, t.viewport, error); },
      [&t](TgPostScriptDriver& d, Status& s) { d.transform(t.data_window, t.viewport, s); }, status);
}

}  // namespace

void TG_DATAWINDOW(float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine TG_DATAWINDOW V0.1";
  if (!st_enter(status, position)) return;
  if (!ordered(xmin, ymin, xmax, ymax, position, status)) return;
  if (!tg_core::library_open("TG_OPEN_WK")) return;
  // The state changes only after the ordering and open checks, so a rejected rectangle leaves the
  // previous transform in force.
  state().transform.data_window = {xmin, ymin, xmax, ymax};
  send_transform(position, status);
}

void TG_VIEWPORT(float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine TG_VIEWPORT V0.1";
  if (!st_enter(status, position)) return;
  if (!ordered(xmin, ymin, xmax, ymax, position, status)) return;
  if (!tg_core::library_open("TG_OPEN_WK")) return;
  // Example: with a data window of 0..10 and a viewport of 0..0.7071, world x 5 lands at page x
  // 0.35355.
  state().transform.viewport = {xmin, ymin, xmax, ymax};
  send_transform(position, status);
}

void TG_CLIPWINDOW(float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine TG_CLIPWINDOW V0.1";
  if (!st_enter(status, position)) return;
  if (!ordered(xmin, ymin, xmax, ymax, position, status)) return;
  if (!tg_core::library_open("TG_CLIPWINDOW")) return;
  // The clip window is only stored here. Drivers receive it at the next TG_CLIP, so moving it
  // while clipping is on changes nothing until TG_CLIP is called again.
  state().transform.clip_window = {xmin, ymin, xmax, ymax};
}

void TG_CLIP(bool on, Status& status) {
  constexpr std::string_view position = "Subroutine TG_CLIP V0.1";
  if (!st_enter(status, position)) return;
  // The rectangle is copied before dispatch, and only active workstations (Reach::active) are
  // told. This routine makes no library-open check of its own.
  const TgRect clip = state().transform.clip_window;
  tg_core::dispatch(
      tg_core::Reach::active, ST_MOD_TG + ST_ARRAY_DIM1, position,
      [&](TgWindowDriver& d, std::int32_t& error) { d.clip(on, clip, error); },
      [&](TgPostScriptDriver& d, Status& s) { d.clip(on, clip, s); }, status);
}

void TG_UNITYTRANSFORM(bool on, Status& status) {
  constexpr std::string_view position = "Subroutine TG_UNITYTRANSFORM V0.1";
  if (!st_enter(status, position)) return;
  if (!tg_core::library_open("TG_OPEN_WK")) return;
  tg_core::State& s = state();
  if (on) {
    // The caller's transform is saved before the unit square replaces it, so that turning unity
    // off can restore it.
    s.saved_data_window = s.transform.data_window;
    s.saved_viewport = s.transform.viewport;
    s.unity_on = true;
    // A unit data window and a unit viewport make world and page coordinates equal, for example
    // world 0.3 to page 0.3.
    TG_DATAWINDOW(0.0f, 0.0f, 1.0f, 1.0f, status);
    TG_VIEWPORT(0.0f, 0.0f, 1.0f, 1.0f, status);
    return;
  }
  // Turning unity off without a preceding on is a state fault, and the transform stays as it is.
  if (!s.unity_on) return fail(status, ST_MOD_TG + ST_BAD_STATE, position);
  const TgRect d = s.saved_data_window;
  const TgRect v = s.saved_viewport;
  s.unity_on = false;
  // The restore goes through the public setters, so the saved rectangles are checked again and
  // sent to the drivers.
  TG_DATAWINDOW(d.xmin, d.ymin, d.xmax, d.ymax, status);
  TG_VIEWPORT(v.xmin, v.ymin, v.xmax, v.ymax, status);
}

void TG_INQ_DATAWINDOW(float& xmin, float& ymin, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine TG_INQ_DATAWINDOW V0.1")) return;
  if (!tg_core::library_open("TG_OPEN_WK")) return;
  const TgRect& r = state().transform.data_window;
  xmin = r.xmin;
  ymin = r.ymin;
  xmax = r.xmax;
  ymax = r.ymax;
}

void TG_INQ_VIEWPORT(float& xmin, float& ymin, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine TG_INQ_VIEWPORT V0.1")) return;
  if (!tg_core::library_open("TG_OPEN_WK")) return;
  const TgRect& r = state().transform.viewport;
  xmin = r.xmin;
  ymin = r.ymin;
  xmax = r.xmax;
  ymax = r.ymax;
}

void TG_INQ_MAXPC(std::int32_t id, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine TG_INQ_MAXPC V0.1")) return;
  if (!tg_core::library_open("TG_OPEN_WK")) return;
  // An unknown identifier gets the default portrait page, 0.7071 x 1.0.
  if (const TgWorkstation* ws = tg_find_workstation(id)) {
    xmax = ws->page_xmax;
    ymax = ws->page_ymax;
  } else {
    xmax = 0.7071f;
    ymax = 1.0f;
  }
}

void TG_INQ_SCALING(float& xscale, float& yscale, Status& status) {
  if (!st_enter(status, "Subroutine TG_INQ_SCALING V0.1")) return;
  if (!tg_core::library_open("TG_INQ_SCALING")) return;
  const TgRect& d = state().transform.data_window;
  const TgRect& v = state().transform.viewport;
  char line[80];
  // On a degenerate axis the output is left unchanged and only a diagnostic is printed; the status
  // is not set. Example: a data window of 0..10 and a viewport of 0..0.7071 give xscale 0.07071.
  if (d.xmax > d.xmin) {
    xscale = (v.xmax - v.xmin) / (d.xmax - d.xmin);
  } else {
    io_write_always("TG_INQ_SCALING: ERROR");
    std::snprintf(line, sizeof line, "tg_wc_xmax = %g", static_cast<double>(d.xmax));
    io_write_always(line);
    std::snprintf(line, sizeof line, "tg_wc_xmin = %g", static_cast<double>(d.xmin));
    io_write_always(line);
  }
  if (d.ymax > d.ymin) {
    yscale = (v.ymax - v.ymin) / (d.ymax - d.ymin);
  } else {
    io_write_always("TG_INQ_SCALING: ERROR");
    std::snprintf(line, sizeof line, "tg_wc_ymax = %g", static_cast<double>(d.ymax));
    io_write_always(line);
    std::snprintf(line, sizeof line, "tg_wc_ymin = %g", static_cast<double>(d.ymin));
    io_write_always(line);
  }
}

float TG_WC2PC(bool x_direction, float world, Status& status) {
  if (!st_enter(status, "Function TG_WC2PC V0.1")) return world;
  if (!tg_core::library_open("TG_WC2PC")) return world;
  const TgRect& d = state().transform.data_window;
  const TgRect& v = state().transform.viewport;
  // This is the same formula the drivers use. The setters' ordering check keeps the divisor
  // non-zero.
  if (x_direction) return (world - d.xmin) * (v.xmax - v.xmin) / (d.xmax - d.xmin) + v.xmin;
  return (world - d.ymin) * (v.ymax - v.ymin) / (d.ymax - d.ymin) + v.ymin;
}

float TG_PC2WC(bool x_direction, float page, Status& status) {
  if (!st_enter(status, "Function TG_PC2WC V0.1")) return page;
  if (!tg_core::library_open("TG_PC2WC")) return page;
  const TgRect& d = state().transform.data_window;
  const TgRect& v = state().transform.viewport;
  // This is the exact inverse of TG_WC2PC. Example: page x 0.35355 with a data window of 0..10 and
  // a viewport of 0..0.7071 gives world x 5.
  if (x_direction) return (page - v.xmin) * (d.xmax - d.xmin) / (v.xmax - v.xmin) + d.xmin;
  return (page - v.ymin) * (d.ymax - d.ymin) / (v.ymax - v.ymin) + d.ymin;
}

}  // namespace zef
