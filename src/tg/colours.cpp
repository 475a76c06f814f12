// The colour table, its default contents and the nearest-colour search.
#include <algorithm>
#include <array>
#include <cmath>

#include "io/messages.hpp"
#include "tg/core.hpp"
#include "tg/tg.hpp"

namespace zef {

using tg_core::fail;
using tg_core::state;

namespace {

constexpr std::array<TgRgb, 8> fixed_colours = {{
    {0.0f, 0.0f, 0.0f},  // black
    {1.0f, 1.0f, 1.0f},  // white
    {1.0f, 0.0f, 0.0f},  // red
    {0.0f, 1.0f, 0.0f},  // green
    {0.0f, 0.0f, 1.0f},  // blue
    {1.0f, 0.0f, 1.0f},  // magenta
    {0.0f, 1.0f, 1.0f},  // cyan
    {1.0f, 1.0f, 0.0f},  // yellow
}};


void set_entry(TgColourTable& table, std::int32_t index, const TgRgb& colour) {
  if (index >= 0 && index < TG_NUM_COLOURS) table[static_cast<std::size_t>(index)] = colour;
}

}  // namespace

void TG_DEF_COLOURS(Status& status) {
  if (!st_enter(status, "Subroutine TG_DEF_COLOURS V0.1")) return;
  TgColourState& c = state().colours;
  for (std::size_t i = 0; i < fixed_colours.size(); ++i)
    set_entry(c.table, c.first_device + static_cast<std::int32_t>(i), fixed_colours[i]);

  // Image ramp: entry j of n sits at position F (1 to 13) along the control
  // colours and mixes its two neighbours linearly. A range of one index holds
  // the end of the ramp, white; an empty range is left alone.
  const std::int32_t n = c.last_image - c.first_image + 1;
  if (n == 1) set_entry(c.table, c.first_image, TG_RAMP_COLOURS.back());
  for (std::int32_t j = 1; n >= 2 && j <= n; ++j) {
    const float r = std::round(static_cast<float>(j) * static_cast<float>(n - 1) / static_cast<float>(n));
    const float f = r / static_cast<float>(n - 1) * 12.0f + 1.0f;
    const int k = static_cast<int>(f);
    const int k2 = k + 1 > 13 ? 13 : k + 1;
    const TgRgb& low = TG_RAMP_COLOURS[static_cast<std::size_t>(k - 1)];
    const TgRgb& high = TG_RAMP_COLOURS[static_cast<std::size_t>(k2 - 1)];
    const float wl = static_cast<float>(k + 1) - f;
    const float wh = f - static_cast<float>(k);
    set_entry(c.table, c.first_image + j - 1,
              {wl * low.red + wh * high.red, wl * low.green + wh * high.green, wl * low.blue + wh * high.blue});
  }
}

void TG_COLOURS(std::int32_t num_colours, std::int32_t first, std::int32_t last, std::span<const TgRgb> table,
                Status& status) {
  constexpr std::string_view position = "Subroutine TG_COLOURS V0.1";
  if (!st_enter(status, position)) return;
  if (num_colours < 1 || static_cast<std::size_t>(num_colours) > table.size())
    return fail(status, ST_MOD_TG + ST_ARRAY_DIM2, position);
  if (first < 0 || last < first) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  if (last >= TG_NUM_COLOURS || last >= num_colours) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM2, position);

  TgColourState& c = state().colours;
  for (std::int32_t i = first; i <= last; ++i)
    c.table[static_cast<std::size_t>(i)] = table[static_cast<std::size_t>(i)];

  const TgSystemState& system = state().system;
  for (int e = 0; e < system.entry_count && status == STATUS_GOOD; ++e) {
    const TgWorkstation& ws = system.table[static_cast<std::size_t>(e)];
    TgWindowDriver* driver = tg_window_driver();
    if (ws.state != TG_WK_ACTIVE || ws.device_class != TG_CLASS_WINDOW || driver == nullptr) continue;
    std::int32_t error = 0;
    driver->colour_map(c.first_device, c.last_device, c.table, c.first_image, c.last_image, error);
    if (error != 0) fail(status, ST_MOD_TG + ST_ARRAY_DIM1, position);
  }
}

void TG_SET_COLOURINDICES(std::int32_t index_1, std::int32_t index_2, Status& status) {
  if (!st_enter(status, "Subroutine TG_SET_COLOURINDICES V0.1")) return;
  if (!tg_core::library_open("TG_SET_COLOURINDICES")) return;
  state().colours.colour_indices = {index_1, index_2};
}

void TG_BESTCOLOUR(float red, float green, float blue, std::int32_t& index, Status& status) {
  if (!st_enter(status, "Subroutine TG_BESTCOLOUR V0.1")) return;
  const TgColourState& c = state().colours;
  // Weighted by the eye's sensitivity; the first of equally near colours wins.
  float best = 1.7e38f;
  for (std::int32_t i = std::max(c.first_device, 0); i <= std::min(c.last_device, TG_NUM_COLOURS - 1); ++i) {
    const TgRgb& e = c.table[static_cast<std::size_t>(i)];
    const float distance =
        0.3f * std::fabs(red - e.red) + 0.59f * std::fabs(green - e.green) + 0.11f * std::fabs(blue - e.blue);
    if (distance < best) {
      best = distance;
      index = i;
    }
  }
}

void TG_INQ_IMAGERANGE(std::int32_t& first, std::int32_t& last, Status& status) {
  if (!st_enter(status, "Subroutine TG_INQ_IMAGERANGE V0.1")) return;
  if (!tg_core::library_open("TG_INQ_IMAGERANGE")) return;
  first = state().colours.first_image;
  last = state().colours.last_image;
}

void TG_INQ_LOGZSCALING(bool& log_scaling, Status& status) {
  if (!st_enter(status, "Subroutine TG_INQ_LOGZSCALING V0.1")) return;
  if (!tg_core::library_open("TG_INQ_LOGZSCALING")) return;
  log_scaling = state().colours.log_zscaling;
}

}  // namespace zef
