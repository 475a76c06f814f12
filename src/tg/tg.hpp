// The low-level graphics library ("Tesk Graphics"): workstations, the world to
// page transform, clipping, the 256-entry colour table, drawing attributes and
// primitives. Every call is checked here and handed to the driver of each
// workstation that should receive it (see tg_driver.hpp); the core itself
// draws nothing.
//
// World coordinates are the caller's; page coordinates have the longer page
// side 1.0 (portrait 0.707107 x 1.0, landscape 1.0 x 0.707107). With data
// window D and viewport V:
//   px = (wx - D.xmin) (V.xmax - V.xmin) / (D.xmax - D.xmin) + V.xmin   (y alike).
//
// Device types: 11 window portrait, 12 window landscape (class 10); 21
// PostScript portrait colour, 22 landscape colour, 23 portrait grey, 24
// landscape grey (class 20). Drawing and attribute calls reach active
// workstations; transform changes reach open and active ones.
//
// Every routine takes the status value last and follows the status
// convention. Messages beginning "ERROR:" or "WARNING:" leave the status good.
// Arrays are the caller's whole arrays, first index fastest: element (i, j) of
// an array with first dimension XDIM is at offset (j - 1) * XDIM + (i - 1).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "io/status.hpp"
#include "tg/tg_driver.hpp"

namespace zef {

// Library and workstations.
void TG_OPEN(std::int32_t reserved, Status& status);  // RESERVED must be 0
void TG_CLOSE(Status& status);
void TG_OPEN_WK(std::int32_t id, std::int32_t connection, std::int32_t device_type, Status& status);
void TG_ACTIVATE_WK(std::int32_t id, Status& status);
void TG_CLOSE_WK(std::int32_t id, Status& status);
void TG_UPDATE(std::int32_t id, std::int32_t unused, Status& status);
void TG_CLEAR(Status& status);

// Transforms; rectangles as XMIN, YMIN, XMAX, YMAX.
void TG_DATAWINDOW(float xmin, float ymin, float xmax, float ymax, Status& status);
void TG_VIEWPORT(float xmin, float ymin, float xmax, float ymax, Status& status);
void TG_CLIPWINDOW(float xmin, float ymin, float xmax, float ymax, Status& status);
void TG_CLIP(bool on, Status& status);
void TG_UNITYTRANSFORM(bool on, Status& status);
void TG_INQ_DATAWINDOW(float& xmin, float& ymin, float& xmax, float& ymax, Status& status);
void TG_INQ_VIEWPORT(float& xmin, float& ymin, float& xmax, float& ymax, Status& status);
void TG_INQ_MAXPC(std::int32_t id, float& xmax, float& ymax, Status& status);
void TG_INQ_SCALING(float& xscale, float& yscale, Status& status);
// With the library closed these write their message and return the value
// unchanged (the identity mapping).
float TG_WC2PC(bool x_direction, float world, Status& status);
float TG_PC2WC(bool x_direction, float page, Status& status);

// Colours.
void TG_DEF_COLOURS(Status& status);

// The control colours of the default image ramp, from black through blues,
// greens, yellows, oranges and violets to white.
inline constexpr std::array<TgRgb, 13> TG_RAMP_COLOURS = {{
    {0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.6f},
    {0.0f, 0.0f, 1.0f},
    {0.78f, 0.78f, 1.0f},
    {0.545f, 0.87f, 0.219f},
    {0.757f, 0.925f, 0.384f},
    {1.0f, 1.0f, 0.475f},
    {1.0f, 0.77f, 0.36f},
    {1.0f, 0.749f, 0.0f},
    {0.78f, 0.509f, 0.0f},
    {0.8666f, 0.235f, 1.0f},
    {0.8666f, 0.61f, 1.0f},
    {1.0f, 1.0f, 1.0f},
}};
// Copies entries FIRST to LAST of TABLE (NUM_COLOURS entries indexed from 0)
// into the colour table. NUM_COLOURS below 1 or above TABLE's size: 130002;
// FIRST below 0 or LAST below FIRST: 130017; LAST above 255 or beyond the
// caller's table: 130018. Nothing is copied after a refusal.
void TG_COLOURS(std::int32_t num_colours, std::int32_t first, std::int32_t last, std::span<const TgRgb> table,
                Status& status);
void TG_SET_COLOURINDICES(std::int32_t index_1, std::int32_t index_2, Status& status);
void TG_BESTCOLOUR(float red, float green, float blue, std::int32_t& index, Status& status);
void TG_INQ_IMAGERANGE(std::int32_t& first, std::int32_t& last, Status& status);
void TG_INQ_LOGZSCALING(bool& log_scaling, Status& status);

// Attributes.
void TG_LINESTYLE(std::int32_t style, Status& status);
void TG_LINEWIDTH(float width, Status& status);
void TG_LINECOLOUR(std::int32_t index, Status& status);
void TG_FILLCOLOUR(std::int32_t index, Status& status);
void TG_TEXTFONT(std::int32_t font, Status& status);
void TG_TEXTCOLOUR(std::int32_t index, Status& status);
void TG_TEXTHEIGHT(float height, Status& status);  // world y units
void TG_TEXTALIGNMENT(std::int32_t horizontal, std::int32_t vertical, Status& status);
void TG_TEXTANGLE(float degrees, Status& status);
void TG_MARKERTYPE(std::int32_t type, Status& status);
void TG_MARKERSCALE(float scale, Status& status);
void TG_MARKERCOLOUR(std::int32_t index, Status& status);

// Primitives, in world coordinates. N larger than X or Y holds gives 130037.
void TG_POLYLINE(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status);
void TG_POLYMARKER(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status);
void TG_FILLAREA(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status);
void TG_TEXT(float x, float y, std::string_view text, Status& status);
void TG_CELLARRAY(float x1, float y1, float x2, float y2, std::int32_t xdim, std::int32_t ydim,
                  std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xnumelm, std::int32_t ynumelm,
                  std::span<const std::int32_t> array, Status& status);
// MASK may be empty when MASKING is false.
void TG_RMASKCELLARRAY(bool masking, float x1, float y1, float x2, float y2, std::int32_t xdim, std::int32_t ydim,
                       std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xnumelm, std::int32_t ynumelm,
                       std::span<const float> data, std::span<const std::uint8_t> mask, float min, float max,
                       std::int32_t masked_index, Status& status);
void TG_INQ_TEXTWIDTH(std::int32_t n, std::string_view text, float& width, Status& status);

// Text on a window workstation: the text up to its last non-blank character,
// at most 260 characters, zero-terminated, to the window driver's text entry.
// An empty text draws nothing; the driver's error is not examined.
void TG_X11_TEXT(float x, float y, std::string_view text, Status& status);

}  // namespace zef
