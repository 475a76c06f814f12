// The graphics colours and the image colour tables.
#include <array>
#include <span>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "gs/logic.hpp"
#include "tg/tg.hpp"

namespace zef {
namespace {

using gs_internal::fail;
using gs_internal::state;

// Colour numbers 1 to 15.
constexpr std::array<TgRgb, GS_NUM_COLOURS> colour_definitions = {{
    {0.0f, 0.0f, 0.0f},      // black
    {1.0f, 1.0f, 1.0f},      // white
    {1.0f, 0.0f, 0.0f},      // red
    {0.0f, 1.0f, 0.0f},      // green
    {0.0f, 0.0f, 1.0f},      // blue
    {1.0f, 1.0f, 0.0f},      // yellow
    {0.0f, 1.0f, 1.0f},      // cyan
    {1.0f, 0.0f, 1.0f},      // magenta
    {1.0f, 0.749f, 0.0f},    // orange
    {0.5f, 0.5f, 0.5f},      // grey
    {0.639f, 0.349f, 0.0f},  // brown
    {0.8666f, 0.235f, 1.0f},  // violet
    {0.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f},
}};

// Six control colours, each channel either 0 or 1, taken in turn from magenta round to red.
constexpr std::array<TgRgb, 6> table_1 = {{{1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
// The default image ramp of the low-level library.
constexpr std::array<TgRgb, 13> table_2 = TG_RAMP_COLOURS;
// Two control colours that run from black to white; table 4 below is the same pair in the opposite
// order.
constexpr std::array<TgRgb, 2> table_3 = {{{0, 0, 0}, {1, 1, 1}}};
constexpr std::array<TgRgb, 2> table_4 = {{{1, 1, 1}, {0, 0, 0}}};
constexpr std::array<TgRgb, 8> table_5 = {
    {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}}};
constexpr std::array<TgRgb, 12> table_6 = {{{0.0f, 0.0f, 0.0f},
                                            {0.35f, 0.0f, 0.35f},
                                            {0.0f, 0.0f, 0.4f},
                                            {0.0f, 0.0f, 0.65f},
                                            {0.0f, 0.5f, 0.5f},
                                            {0.0f, 0.5f, 0.1f},
                                            {0.08f, 0.65f, 0.08f},
                                            {0.8f, 0.32f, 0.32f},
                                            {0.9f, 0.0f, 0.0f},
                                            {1.0f, 0.57f, 0.14f},
                                            {1.0f, 1.0f, 0.0f},
                                            {1.0f, 1.0f, 1.0f}}};
// Black followed by the last four colours of table 6, so the ramp climbs through red, orange and
// yellow to white.
constexpr std::array<TgRgb, 5> table_8 = {
    {{0.0f, 0.0f, 0.0f}, {0.9f, 0.0f, 0.0f}, {1.0f, 0.57f, 0.14f}, {1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}};
constexpr std::array<TgRgb, 9> table_9 = {{{0.0f, 0.0f, 0.0f},
                                           {0.5176f, 0.0f, 0.5176f},
                                           {0.0f, 0.0f, 0.6f},
                                           {0.0f, 0.5f, 0.0f},
                                           {0.0f, 1.0f, 0.0f},
                                           {1.0f, 1.0f, 0.0f},
                                           {1.0f, 0.0f, 0.0f},
                                           {1.0f, 0.3333f, 0.3333f},
                                           {1.0f, 1.0f, 1.0f}}};
constexpr std::array<TgRgb, 10> table_11 = {{{0.0f, 0.0f, 0.0f},
                                             {0.35f, 0.0f, 0.35f},
                                             {0.5176f, 0.0f, 0.5176f},
                                             {0.7f, 0.0f, 0.7f},
                                             {1.0f, 0.0f, 0.5f},
                                             {1.0f, 0.0f, 0.0f},
                                             {1.0f, 0.749f, 0.0f},
                                             {1.0f, 0.77f, 0.36f},
                                             {1.0f, 1.0f, 0.0f},
                                             {1.0f, 1.0f, 1.0f}}};

// Table 7: seven bands of nine colours, each rising from black in steps of
// 0.125 to magenta, red, yellow, green, cyan, blue and grey.
constexpr std::array<TgRgb, 63> make_table_7() {
  constexpr std::array<TgRgb, 7> bands = {{{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}}};
  std::array<TgRgb, 63> t{};
  // Band b fills entries b*9 to b*9+8; for example band 1 (red) at i = 4 gives k = 0.5 and t[13] =
  // {0.5, 0, 0}.
  for (std::size_t b = 0; b < bands.size(); ++b) {
    for (std::size_t i = 0; i < 9; ++i) {
      // k runs 0, 0.125, ..., 1.0 over the nine steps, so each band starts at black and ends at
      // its full colour.
      const float k = 0.125f * static_cast<float>(i);
      t[b * 9 + i] = {bands[b].red * k, bands[b].green * k, bands[b].blue * k};
    }
  }
  return t;
}
constexpr std::array<TgRgb, 63> table_7 = make_table_7();

constexpr std::array<TgRgb, 13> make_table_10() {
  std::array<TgRgb, 13> t{};
  // Table 10 is the default ramp of table 2 in reverse order: t[0] is table_2[12] and t[12] is
  // table_2[0].
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = table_2[t.size() - 1 - i];
  return t;
}
constexpr std::array<TgRgb, 13> table_10 = make_table_10();

// The control colours of table 1 to 11 (empty for table 0).
std::span<const TgRgb> control_colours(std::int32_t table) {
  // The spans point at namespace-scope constexpr arrays, so they stay valid after return. Table 0
  // and any number outside 1 to 11 give an empty span, and GS_COLOURS then sends the image table
  // unchanged.
  switch (table) {
    case 1: return table_1;
    case 2: return table_2;
    case 3: return table_3;
    case 4: return table_4;
    case 5: return table_5;
    case 6: return table_6;
    case 7: return table_7;
    case 8: return table_8;
    case 9: return table_9;
    case 10: return table_10;
    case 11: return table_11;
    default: return {};
  }
}

}  // namespace

// Maps a graphics colour number to a device colour index. Colour 0 always gives device index 0
// without a lookup, so colour_index must hold entries 1 to GS_NUM_COLOURS. A number outside 0 to
// GS_NUM_COLOURS sets status and returns 0.
std::int32_t gs_device_colour(std::int32_t colour, Status& status) {
  constexpr std::string_view position = "Function GS_DEVICE_COLOUR V0.1";
  if (!st_enter(status, position)) return 0;
  if (colour < 0 || colour > GS_NUM_COLOURS) {
    fail(status, ST_INT_RANGE_DIM1, position);
    return 0;
  }
  // The indices come from GS_CAL_COLOURS, so they are only current after it has run for the
  // present RGB values.
  return colour == 0 ? 0 : state().colour_index[static_cast<std::size_t>(colour)];
}

void GS_DEF_COLOURS(Status& status) {
  if (!st_enter(status, "Subroutine GS_DEF_COLOURS V0.1")) return;
  GsState& s = state();
  // Colour c takes definition c-1, so colour 3 becomes red {1, 0, 0}. Entry 0 of colour_rgb is not
  // touched.
  for (std::size_t c = 1; c <= GS_NUM_COLOURS; ++c) s.colour_rgb[c] = colour_definitions[c - 1];
  // Without this call colour_index would still hold the device indices for the old RGB values, and
  // gs_device_colour would return them.
  GS_CAL_COLOURS(status);
}

void GS_CAL_COLOURS(Status& status) {
  if (!st_enter(status, "Subroutine GS_CAL_COLOURS V0.1")) return;
  GsState& s = state();
  for (std::size_t c = 1; c <= GS_NUM_COLOURS; ++c) {
    std::int32_t index = 0;
    // Asks the low-level library for the device index it matches to each RGB. index is reset to 0
    // for every colour, so no value is carried over from the previous colour.
    TG_BESTCOLOUR(s.colour_rgb[c].red, s.colour_rgb[c].green, s.colour_rgb[c].blue, index, status);
    s.colour_index[c] = index;
  }
}

void GS_DEF_LUTCHOICE(Status& status) {
  if (!st_enter(status, "Subroutine GS_DEF_LUTCHOICE V0.1")) return;
  std::int32_t first = 0;
  std::int32_t last = 0;
  TG_INQ_IMAGERANGE(first, last, status);
  // On failure the earlier table choice and level count are kept.
  if (status != STATUS_GOOD) return;
  state().lut_table = 2;
  // Levels equal the number of image indices, for example first 16 and last 255 give 240.
  state().lut_levels = last - first + 1;
}

void GS_SET_LUTCHOICE(std::int32_t table, std::int32_t levels, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_LUTCHOICE V0.1";
  if (!st_enter(status, position)) return;
  // Only the table number is checked here. levels is stored as given and is only rejected below 1
  // later, in GS_CAL_COLOURTABLE, when a nonzero table is used.
  if (table < 0 || table > 11) return fail(status, ST_INT_RANGE_DIM1, position);
  state().lut_table = table;
  state().lut_levels = levels;
}

void GS_INQ_LUTCHOICE(std::int32_t& table, std::int32_t& levels, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_LUTCHOICE V0.1")) return;
  table = state().lut_table;
  levels = state().lut_levels;
}

void GS_COLOURS(Status& status) {
  if (!st_enter(status, "Subroutine GS_COLOURS V0.1")) return;
  GsState& s = state();
  std::int32_t first = 0;
  std::int32_t last = 0;
  TG_INQ_IMAGERANGE(first, last, status);
  // The control colours are picked again on each call, so a change made with GS_SET_LUTCHOICE
  // shows up at the next GS_COLOURS.
  const std::span<const TgRgb> control = control_colours(s.lut_table);
  if (!control.empty()) {
    // Giving the table size as both maximum and count makes every control colour of the table take
    // part.
    const auto n = static_cast<std::int32_t>(control.size());
    GS_CAL_COLOURTABLE(n, n, control, first, last, s.lut_levels, TG_NUM_COLOURS, s.image_table, status);
  }
  // The whole table of TG_NUM_COLOURS entries is sent, so for table 0 the device receives whatever
  // image_table already held.
  TG_COLOURS(TG_NUM_COLOURS, first, last, s.image_table, status);
}

void GS_CAL_COLOURTABLE(std::int32_t max_control, std::int32_t num_control, std::span<const TgRgb> control,
                        std::int32_t first, std::int32_t last, std::int32_t levels, std::int32_t size,
                        std::span<TgRgb> output, Status& status) {
  constexpr std::string_view position = "Subroutine GS_CAL_COLOURTABLE V0.1";
  if (!st_enter(status, position)) return;
  // The checks run in this order, and the first one that fails decides the status code.
  // max_control may not be larger than the span that was passed.
  if (max_control < 1 || static_cast<std::size_t>(max_control) > control.size())
    return fail(status, ST_ARRAY_DIM1, position);
  if (num_control < 1 || num_control > max_control) return fail(status, ST_REGION_DIM1, position);
  if (last < first) return fail(status, ST_RELATION_DIM1, position);
  // These limits keep every written entry first to last inside both size and the output span; for
  // example size 256 accepts first 16 and last 255 but rejects last 256.
  if (first < 0 || last >= size || static_cast<std::size_t>(size) > output.size() || levels < 1)
    return fail(status, ST_INT_RANGE_DIM1, position);
  // Only the first num_control colours reach the interpolation, so any extra entries up to
  // max_control are ignored.
  detail::gs_interpolate_colours(control.first(static_cast<std::size_t>(num_control)), first, last, levels,
                                 output);
}

}  // namespace zef
