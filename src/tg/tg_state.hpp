// The shared state of the low-level graphics library: the workstation table,
// the transform, the colour table and the text attributes. The `TG_` routines
// change it; drivers and tests read it through the accessors below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tg/tg_driver.hpp"

namespace zef {

inline constexpr int TG_MAX_WORKSTATIONS = 10;
inline constexpr std::int32_t TG_CLASS_WINDOW = 10;
inline constexpr std::int32_t TG_CLASS_POSTSCRIPT = 20;

// Workstation states.
inline constexpr std::int32_t TG_WK_CLOSED = 0;
inline constexpr std::int32_t TG_WK_OPEN = 1;
inline constexpr std::int32_t TG_WK_ACTIVE = 2;

inline constexpr float TG_PAGE_SHORT_SIDE = 0.707107f;  // the A-series ratio, 1 : 1.4142

struct TgWorkstation {
  std::int32_t id = 0;
  std::int32_t connection = 0;  // PostScript: the output unit
  std::int32_t device_type = 0;
  std::int32_t device_class = 0;
  std::int32_t state = TG_WK_CLOSED;
  float page_xmax = 0.0f;  // page extent
  float page_ymax = 0.0f;
};

struct TgSystemState {
  bool open = false;
  int entry_count = 0;  // entries 0 .. entry_count-1 of `table` are in use, without holes
  std::array<TgWorkstation, TG_MAX_WORKSTATIONS> table{};
  int window_devices = 0;      // open window devices (0 or 1)
  int postscript_devices = 0;  // open PostScript devices (0 or 1)
};

struct TgTransformState {
  TgRect data_window{0.0f, 0.0f, 0.7071f, 1.0f};
  TgRect viewport{0.0f, 0.0f, 0.7071f, 1.0f};
  TgRect clip_window{0.0f, 0.0f, 0.7071f, 1.0f};
};

struct TgColourState {
  TgColourTable table{};
  std::int32_t first_device = 41;
  std::int32_t last_device = 250;
  std::int32_t first_image = 49;
  std::int32_t last_image = 250;
  bool log_zscaling = false;
  std::array<std::int32_t, 2> colour_indices{108, 240};  // handed to the window driver's open
};

struct TgTextAttributes {
  std::int32_t font = 1;     // 1 or 2
  float height = 0.0166667f;  // page units, as last set by TG_TEXTHEIGHT
};

// The raster resolution of cell arrays on PostScript pages (elements per side
// before neighbouring elements are averaged).
inline constexpr std::int32_t TG_RESOLUTION = 600;

const TgSystemState& tg_system_state();
const TgTransformState& tg_transform_state();
const TgColourState& tg_colour_state();
const TgTextAttributes& tg_text_attributes();

// The first entry in use with this workstation identifier, or nullptr.
const TgWorkstation* tg_find_workstation(std::int32_t id);

// Checks a cell array against its caller's arrays: the declared dimensions,
// the region shown and the sizes of the arrays (MASK_SIZE is checked only when
// the mask is used). Returns 0 when all is well, otherwise the kind code of
// the first fault: 1 XDIM < 1, 17 XNUMELM < 1, 18 YNUMELM < 1, 2 YDIM < 1,
// 5 / 6 the region leaves the array in x / y, 37 the data array holds fewer
// than XDIM * YDIM elements, 38 the mask array does.
std::int32_t tg_check_cell_region(const TgCellRegion& region, std::size_t data_size, bool check_mask,
                                  std::size_t mask_size);

// The colour index of a masked real cell array element under the linear
// mapping of MIN .. MAX onto FIRST .. LAST (MIN < MAX):
// trunc((value - MIN) * (LAST - FIRST + 1) / (MAX - MIN) + 0.5) + FIRST,
// limited to FIRST .. LAST; a range below 1e-36 counts as 1.0, and a value
// that is not a number maps to FIRST.
std::int32_t tg_map_to_image_index(float value, float min, float max, std::int32_t first, std::int32_t last);

}  // namespace zef
