// The PostScript driver: writes the drawing of one PostScript workstation as a
// PostScript text file on an output unit that its owner opened (and closes).
//
// The file starts with a header and a prologue of procedure definitions; then
// every attribute change and primitive is one short command record (its
// operands separated by single blanks, then the procedure name), and images
// are hexadecimal pixel data. The driver draws in page units of a tenth of a
// PostScript point (the prologue scales by 0.1); all command operands are
// integers in these units, apart from colour values.
//
// Page region: by default (180, 230) to (5690, 8100), the bounding box
// "18 23 569 810" in points. S = max(width, height) = 7871 is the number of
// page units per unit of the core's page coordinates. A world point (x, y)
// goes to page x = trunc(trunc(SX x) + OX), page y = trunc(trunc(SY y) + OY)
// with SX = (VXMAX - VXMIN) S / (DXMAX - DXMIN) and OX = XMIN + VXMIN S - SX
// DXMIN (y alike); the clip rectangle uses trunc(SX x + OX) alone.
//
// The comments of the file's structure: "%%Pages: (atend)" and
// "%%Orientation:" in the header; "%%Page: n n" before the first record of
// each page (after the page's scale and turn, so that every page starts in the
// state the prologue leaves); the trailer of tg_ps_trailer_records() follows
// the last page.
//
// Colour files give colours as red, green and blue values; grey files (device
// types 23 and 24) as G = 0.5 red + 0.39 green + 0.11 blue. Cell arrays are
// written as 8-bit images through the colour table of the core, averaged over
// blocks of elements when a side has more than 600 elements.
//
// The PostScript name `ca` is first the clear command (four operands, fills
// a rectangle white) and, once the cell-array procedures have been written
// into the file, the image procedure (six operands). The prologue also
// defines the clear under the name `cr`, which the cell-array block leaves
// alone: a clear is written as "... ca" until the file holds a cell array and
// as "... cr" afterwards.
//
// Every routine takes the status value last and follows the status convention;
// every record goes through IO_WRITE_FILE on the unit given to TG_PS_OPEN.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/status.hpp"
#include "tg/tg_driver.hpp"

namespace zef {

// The module state of the driver (one PostScript workstation at a time).
struct TgPsState {
  bool functions = false;  // the cell-array procedures are in the current file
  std::int32_t landscape = 0;
  bool colour = true;
  int unit = 17;
  std::int32_t xmin = 180;
  std::int32_t ymin = 230;
  std::int32_t xmax = 5690;
  std::int32_t ymax = 8100;
  std::int32_t width = 5511;
  std::int32_t height = 7871;
  std::int32_t s = 7871;
  float ox = 180.0f;
  float oy = 230.0f;
  float sx = 7871.0f;
  float sy = 7871.0f;
  std::int32_t font_size = 0;  // PostScript font size; kept across files
  std::int32_t pages = 0;      // pages begun in the current file
  bool in_page = false;        // a page comment opens the records since the last page end
};

// The state, for inspection and for starting a test afresh.
TgPsState& tg_ps_state();

void TG_PS_OPEN(int unit, std::int32_t region_selector, std::int32_t landscape, bool colour, Status& status);
void TG_PS_TRANSFORM(float dxmin, float dymin, float dxmax, float dymax, float vxmin, float vymin, float vxmax,
                     float vymax, Status& status);
void TG_PS_UPDATE(Status& status);
void TG_PS_CLEAR(Status& status);
void TG_PS_CLIP(bool on, float xmin, float ymin, float xmax, float ymax, Status& status);
void TG_PS_LINESTYLE(std::int32_t style, Status& status);
void TG_PS_LINEWIDTH(float width, Status& status);
void TG_PS_LINECOLOUR(float red, float green, float blue, Status& status);
void TG_PS_FILLCOLOUR(float red, float green, float blue, Status& status);
void TG_PS_TEXTCOLOUR(float red, float green, float blue, Status& status);
void TG_PS_MARKERCOLOUR(float red, float green, float blue, Status& status);
void TG_PS_TEXTFONT(std::int32_t font, Status& status);
void TG_PS_TEXTHEIGHT(float height, Status& status);  // page coordinates
void TG_PS_TEXTALIGNMENT(std::int32_t horizontal, std::int32_t vertical, Status& status);
void TG_PS_TEXTANGLE(float degrees, Status& status);
void TG_PS_MARKERTYPE(std::int32_t type, Status& status);
void TG_PS_MARKERSCALE(float scale, Status& status);
void TG_PS_PL(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status);
void TG_PS_PM(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status);
void TG_PS_FA(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status);
void TG_PS_TEXT(float x, float y, std::string_view text, Status& status);
void TG_PS_CA(float x1, float y1, float x2, float y2, std::int32_t xdim, std::int32_t ydim, std::int32_t xstrelm,
              std::int32_t ystrelm, std::int32_t xnumelm, std::int32_t ynumelm, std::span<const std::int32_t> array,
              Status& status);
// A mask byte that is not zero masks its element.
void TG_PS_RMCA(bool masking, float x1, float y1, float x2, float y2, std::int32_t xdim, std::int32_t ydim,
                std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xnumelm, std::int32_t ynumelm,
                std::span<const float> data, std::span<const std::uint8_t> mask, float min, float max,
                std::int32_t masked_index, Status& status);
void TG_PS_WCA(Status& status);

// The records that end a file after its last page: the page count and the
// end-of-file comment, for viewers that page through the file.
std::vector<std::string> tg_ps_trailer_records();

// The class-20 driver of the core, made of the routines above.
std::unique_ptr<TgPostScriptDriver> tg_ps_make_driver();

}  // namespace zef
