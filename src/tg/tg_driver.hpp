// The device drivers of the low-level graphics library and how the core calls them.
//
// There is one driver interface per device class: `TgWindowDriver` for class 10
// (window workstations, device types 11 and 12; also any other device that
// takes colour indices, such as an off-screen page) and `TgPostScriptDriver`
// for class 20 (PostScript workstations, device types 21 to 24). The program
// installs at most one driver object of each class for the whole process
// (`tg_set_window_driver`, `tg_set_postscript_driver`); `TG_OPEN_WK` picks the
// class from the device type and every `TG_` routine reaches the drivers
// through one dispatch helper in the core, never directly.
//
// Contract between the core and a driver:
// - Coordinates. Primitives (polyline, polymarker, fill area, text position,
//   cell-array corners) arrive in world coordinates, exactly as the caller
//   gave them. The transform entry hands over the data window (world) and the
//   viewport (page coordinates: the longer page side is 1.0, a portrait page is
//   0.707107 x 1.0) whenever either changes and once right after the device is
//   opened, before any drawing. World to page is
//     px = (wx - DXMIN) (VXMAX - VXMIN) / (DXMAX - DXMIN) + VXMIN   (y alike);
//   the driver adds only page to device units (pixels, PostScript points) and
//   its own rounding. Sizes (text height, and the width returned by
//   text_width) are in page units; the text angle is in radians for a window
//   driver and in degrees for a PostScript driver.
// - Clipping. The core does not clip. The clip entry switches clipping to a
//   world rectangle on or off; with it off, the driver clips to its page.
// - Colours. The core owns the 256-entry colour table (RGB reals 0..1, index
//   0..255) and its index ranges. A window driver keeps its own copy, handed
//   over through colour_map; it tells the core its usable ranges through
//   colour_range and is given colour indices in attribute calls and cell
//   arrays. A PostScript driver is given red, green and blue values in
//   attribute calls and reads the core's table (tg_colour_state()) for images.
// - Attributes (line, fill, marker and text settings) live in the driver and
//   survive clear and update. The core checks every value before the call
//   (ranges, counts, array regions); a driver may trust its arguments.
//   Spans hold exactly the N points or the caller's whole array.
// - Errors. A window driver answers through its ERROR argument, 0 for good;
//   the core turns any other value into the status value of the calling
//   routine (open: any non-zero value means the window does not exist). A
//   PostScript driver follows the status convention itself: on a bad status
//   it records its position and returns; a fault sets the status.
// - Optional entries: polymarker and masked_cell_array. Their base versions
//   answer TgDrawn::unsupported, and so may an override (a device that cannot
//   draw that case); the core then draws the same picture from required
//   entries: markers as short polylines through line_style, line_width and
//   line_colour (set to the marker's values and put back afterwards), and a
//   masked real cell array by mapping the data onto the image colour indices
//   itself and calling cell_array. An optional entry that drew returns
//   TgDrawn::done.
// - Lifetime. Install a driver while no workstation of its class is open. The
//   core calls open once for the first workstation of the class and close
//   (window drivers only) when the last one is closed; several workstations of
//   one class share the one device.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "io/status.hpp"

namespace zef {

// A rectangle as XMIN, YMIN, XMAX, YMAX.
struct TgRect {
  float xmin = 0.0f;
  float ymin = 0.0f;
  float xmax = 0.0f;
  float ymax = 0.0f;
};

struct TgRgb {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
};

inline constexpr int TG_NUM_COLOURS = 256;
using TgColourTable = std::array<TgRgb, TG_NUM_COLOURS>;

// The geometry of a cell array: world corners of the image (X1, Y1) and (X2,
// Y2), the declared dimensions of the caller's array, the first element shown
// (counted from 1) and the number of elements shown in each direction. Element
// (i, j) of the array is at offset (j - 1) * xdim + (i - 1). The core has
// checked that the shown region lies inside xdim x ydim and that the array
// holds xdim * ydim elements.
struct TgCellRegion {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
  std::int32_t xdim = 0;
  std::int32_t ydim = 0;
  std::int32_t xstrelm = 1;
  std::int32_t ystrelm = 1;
  std::int32_t xnumelm = 0;
  std::int32_t ynumelm = 0;
};

// What an optional entry did.
enum class TgDrawn { done, unsupported };

// Device class 10: a window (or any device drawn in colour indices). Every
// entry with an ERROR argument sets it, 0 for good.
class TgWindowDriver {
 public:
  virtual ~TgWindowDriver() = default;

  // FORMAT 1 portrait, 2 landscape; the colour-index pair of
  // TG_SET_COLOURINDICES (informative only); the page in pixels.
  virtual void open(std::int32_t format, std::int32_t colour_index_1, std::int32_t colour_index_2,
                    std::int32_t width_pixels, std::int32_t height_pixels, std::int32_t& error) = 0;
  virtual void close() = 0;
  // Makes everything drawn so far visible.
  virtual void update() = 0;
  virtual void clear(std::int32_t& error) = 0;
  // The device colour indices and the image colour indices the device can show.
  virtual void colour_range(std::int32_t& first_device, std::int32_t& last_device, std::int32_t& first_image,
                            std::int32_t& last_image) = 0;
  // Entries FIRST_INDEX to LAST_INDEX of TABLE become the device's colours.
  virtual void colour_map(std::int32_t first_index, std::int32_t last_index, const TgColourTable& table,
                          std::int32_t first_image, std::int32_t last_image, std::int32_t& error) = 0;
  virtual void transform(const TgRect& data_window, const TgRect& viewport, std::int32_t& error) = 0;
  virtual void clip(bool on, const TgRect& clip_window, std::int32_t& error) = 0;
  // Logarithmic mapping of masked real cell arrays (always false in this system).
  virtual void zscaling(bool log_scaling) = 0;

  virtual void line_style(std::int32_t style, std::int32_t& error) = 0;          // 0 to 4
  virtual void line_width(float width, std::int32_t& error) = 0;
  virtual void line_colour(std::int32_t index, std::int32_t& error) = 0;         // -1 to 256
  virtual void fill_colour(std::int32_t index, std::int32_t& error) = 0;         // 0 to 255
  virtual void text_font(std::int32_t font, std::int32_t& error) = 0;            // 1 or 2
  virtual void text_colour(std::int32_t index, std::int32_t& error) = 0;         // 0 to 255
  virtual void text_height(float page_height, std::int32_t& error) = 0;          // >= 0.005
  virtual void text_alignment(std::int32_t horizontal, std::int32_t vertical, std::int32_t& error) = 0;
  virtual void text_angle(float radians, std::int32_t& error) = 0;
  virtual void marker_type(std::int32_t type, std::int32_t& error) = 0;          // 1 to 5
  virtual void marker_scale(float scale, std::int32_t& error) = 0;
  virtual void marker_colour(std::int32_t index, std::int32_t& error) = 0;       // 1 to 256

  // X and Y have the same size: at least 2 points (polyline, fill area) or 1 (markers).
  virtual void polyline(std::span<const float> x, std::span<const float> y, std::int32_t& error) = 0;
  virtual TgDrawn polymarker(std::span<const float> /*x*/, std::span<const float> /*y*/,
                             std::int32_t& /*error*/) {
    return TgDrawn::unsupported;
  }
  virtual void fill_area(std::span<const float> x, std::span<const float> y, std::int32_t& error) = 0;
  // TEXT holds 1 to 260 characters without trailing blanks; text.data() is
  // zero-terminated.
  virtual void text(float x, float y, std::string_view text, std::int32_t& error) = 0;
  // INDICES is the caller's whole array of colour indices.
  virtual void cell_array(const TgCellRegion& region, std::span<const std::int32_t> indices,
                          std::int32_t& error) = 0;
  // DATA and MASK are the caller's whole arrays (mask byte non-zero: masked).
  // MIN < MAX always; MIN maps to the first image index, MAX to the last.
  // Error 1: no memory for the image; error 2: bad data range.
  virtual TgDrawn masked_cell_array(bool /*masking*/, const TgCellRegion& /*region*/,
                                    std::span<const float> /*data*/, std::span<const std::uint8_t> /*mask*/,
                                    float /*min*/, float /*max*/, std::int32_t /*masked_index*/,
                                    std::int32_t& /*error*/) {
    return TgDrawn::unsupported;
  }
  // Width in page units of TEXT in the current font; text.data() is zero-terminated.
  virtual void text_width(std::string_view text, float& width) = 0;
};

// Device class 20: PostScript output. Every entry takes the status value last
// and follows the status convention.
class TgPostScriptDriver {
 public:
  virtual ~TgPostScriptDriver() = default;

  // UNIT: the open output file; REGION_SELECTOR 0 sets the default page
  // region; LANDSCAPE 0 or 1; COLOUR false for grey output.
  virtual void open(std::int32_t unit, std::int32_t region_selector, std::int32_t landscape, bool colour,
                    Status& status) = 0;
  virtual void transform(const TgRect& data_window, const TgRect& viewport, Status& status) = 0;
  // Ends the page and starts the next one.
  virtual void update(Status& status) = 0;
  virtual void clear(Status& status) = 0;
  virtual void clip(bool on, const TgRect& clip_window, Status& status) = 0;

  virtual void line_style(std::int32_t style, Status& status) = 0;
  virtual void line_width(float width, Status& status) = 0;
  virtual void line_colour(float red, float green, float blue, Status& status) = 0;
  virtual void fill_colour(float red, float green, float blue, Status& status) = 0;
  virtual void text_colour(float red, float green, float blue, Status& status) = 0;
  virtual void marker_colour(float red, float green, float blue, Status& status) = 0;
  virtual void text_font(std::int32_t font, Status& status) = 0;
  virtual void text_height(float page_height, Status& status) = 0;
  virtual void text_alignment(std::int32_t horizontal, std::int32_t vertical, Status& status) = 0;
  virtual void text_angle(float degrees, Status& status) = 0;
  virtual void marker_type(std::int32_t type, Status& status) = 0;
  virtual void marker_scale(float scale, Status& status) = 0;

  virtual void polyline(std::span<const float> x, std::span<const float> y, Status& status) = 0;
  virtual TgDrawn polymarker(std::span<const float> /*x*/, std::span<const float> /*y*/, Status& /*status*/) {
    return TgDrawn::unsupported;
  }
  virtual void fill_area(std::span<const float> x, std::span<const float> y, Status& status) = 0;
  // TEXT as the caller gave it, trailing blanks included.
  virtual void text(float x, float y, std::string_view text, Status& status) = 0;
  virtual void cell_array(const TgCellRegion& region, std::span<const std::int32_t> indices,
                          Status& status) = 0;
  virtual TgDrawn masked_cell_array(bool /*masking*/, const TgCellRegion& /*region*/,
                                    std::span<const float> /*data*/, std::span<const std::uint8_t> /*mask*/,
                                    float /*min*/, float /*max*/, std::int32_t /*masked_index*/,
                                    Status& /*status*/) {
    return TgDrawn::unsupported;
  }
};

// Installs the driver of a device class for the rest of the process (nullptr
// removes it). With no window driver, TG_OPEN_WK of a window fails as a window
// that cannot be created does; with no PostScript driver, a PostScript
// workstation cannot be opened either.
void tg_set_window_driver(std::unique_ptr<TgWindowDriver> driver);
void tg_set_postscript_driver(std::unique_ptr<TgPostScriptDriver> driver);

// The installed drivers, or nullptr.
TgWindowDriver* tg_window_driver();
TgPostScriptDriver* tg_postscript_driver();

}  // namespace zef
