// The window driver of the Tesk Graphics library: draws a window workstation
// (device types 11 and 12) into a page in memory and shows that page either in
// an X window or, on the off-screen workstation, as PNG files in a folder.
//
// Who does what. The core (the TG_ routines) checks every argument and hands
// the driver world coordinates together with the current data window and
// viewport; the driver keeps its own copy of the transform, of every drawing
// attribute and of the colour table, and works in pixels. All driver state is
// one per-process object: there is one window workstation per process. Every
// routine that can fail returns an error code in ERROR (0 good) and writes its
// own diagnostics as lines on standard output; none touches the status value.
//
// Pixels. The page has the client size of the window (500 x 707 portrait,
// 707 x 500 landscape); one page unit is x11_max_pixels (the larger side)
// pixels in both directions. A world point (x, y) has the column
//   px = trunc(x * x_scale + x_offset)
// with x_scale = (page XMAX - page XMIN) * max_pixels / (world XMAX - world XMIN)
// and x_offset = page XMIN * max_pixels - world XMIN * x_scale (32-bit reals),
// and the same scale and offset in y. Rows grow downwards and come in two forms:
//   form A (polylines, markers, fill areas): row = trunc(y_pixels - (y * y_scale + y_offset))
//   form B (text, clipping, images):         row = y_pixels - trunc(y * y_scale + y_offset)
// Pixel coordinates beyond +-2^30 are held at that bound. Nothing is
// anti-aliased. page.hpp states which pixels each primitive lights.
//
// Colours. COLOURMAP turns each component c of the table into the byte
// trunc(c * 255) (components outside 0 .. 1 are held at 0 and 255) and keeps
// the entries in two forms: WIN32_COLOURS (red in the low byte) for pens,
// brushes and text, COLOURS (blue, green, red, reserved) for images. A pen,
// brush or text colour keeps the colour it was made with until its attribute
// is set again; images and dot markers take the table at the time they are
// drawn. Line colour -1 and 256 and marker colour 256, which lie outside the
// table, draw in inverse video: every pixel they cover is inverted.
//
// Window and page. Everything is drawn into the page; the page is copied to
// the window at TG_X11_UPDATE, and whenever part of the window was exposed
// again (pending X events are handled at each update and in the interactive
// routines), so a covered window repaints. The window has the page's size and
// cannot be resized. Closing it from the window manager is ignored: the
// program closes it.
//
// The off-screen workstation. tg_x11_set_png_folder(folder) before the window
// workstation is opened makes TG_X11_OPEN open no window: the page is drawn in
// memory exactly as for a window, and every TG_X11_UPDATE writes it as a PNG
// file into that folder (created when missing; a folder that cannot be created
// fails the opening with error 1). The file is named by
// tg_x11_set_png_name(name) before the update (for one update only), or else
// "page_NNNNN.png" with NNNNN the number of the file written since the opening
// (00001 first). A file is written under a temporary name and renamed, so a
// viewer never sees half a page. Setting an empty folder goes back to windows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "tg/tg_driver.hpp"
#include "tg/x11/page.hpp"

namespace zef {

// Opens the workstation: FORMAT 1 portrait or 2 landscape, two colour indices
// (not used), the client WIDTH and HEIGHT in pixels. Error 1: no window (the X
// display cannot be opened, or the window not made) or no PNG folder. A
// workstation that is already open is closed first.
void TG_X11_OPEN(int format, int colour_index_1, int colour_index_2, int width, int height, int& error);
void TG_X11_CLOSE();
// Window: handles pending events and copies the page to the window.
// Off-screen: writes the page as the next PNG file.
void TG_X11_UPDATE();
// Forgets the rubber band and the cross-hair; the page is not erased.
void TG_X11_CLEAR(int& error);
void TG_X11_COLOURRANGE(int& first_device, int& last_device, int& first_image, int& last_image);
// Loads entries FIRST .. LAST of TABLE (indexed from 0). Error 1 when LAST
// exceeds 255, FIRST is negative or the table is too short; nothing changes then.
void TG_X11_COLOURMAP(int unused, int first, int last, std::span<const TgRgb> table, int first_image,
                      int last_image, int& error);
void TG_X11_TRANSFORM(float wc_xmin, float wc_ymin, float wc_xmax, float wc_ymax, float pc_xmin, float pc_ymin,
                      float pc_xmax, float pc_ymax, int& error);
// ON: clip to the rectangle (world coordinates) from now on; off: no clipping.
void TG_X11_CLIP(bool on, float xmin, float ymin, float xmax, float ymax, int& error);
// Stored only: image scaling is linear.
void TG_X11_ZSCALING(bool log_scaling);

// Style 0 or 1 solid, 2 dashed, 3 dotted, 4 dash-dot; other values keep the style.
void TG_X11_LINESTYLE(int style, int& error);
// Lines are trunc(width) whole pixels wide, at least one.
void TG_X11_LINEWIDTH(float width, int& error);
void TG_X11_LINECOLOUR(int index, int& error);
void TG_X11_FILLCOLOUR(int index, int& error);
// Font 1 proportional (DejaVu Serif), 2 fixed pitch (DejaVu Sans Mono).
void TG_X11_TEXTFONT(int font, int& error);
void TG_X11_TEXTCOLOUR(int index, int& error);
// Height in page units: the text's line height (ascent + descent) is
// trunc(max_pixels * height) pixels.
void TG_X11_TEXTHEIGHT(float height, int& error);
// Angle in radians, counter-clockwise; drawn to the nearest tenth of a degree.
void TG_X11_TEXTANGLE(float angle, int& error);
// Horizontal: 0 and 1 left, 2 centre, 3 right (others left). Vertical: 0 and 4
// baseline, 1 and 2 top, 3 and 6 centred (top, raised by half the line
// height), 5 bottom (others top).
void TG_X11_TEXTALIGNMENT(int horizontal, int vertical, int& error);
// 1 dot, 2 plus, 3 star, 4 circle, 5 cross.
void TG_X11_MARKERTYPE(int type, int& error);
// Markers reach trunc(max_pixels * scale / 150) pixels from centre to tip.
void TG_X11_MARKERSCALE(float scale, int& error);
void TG_X11_MARKERCOLOUR(int index, int& error);

// The primitives take N points from X and Y (which must hold at least N).
// Polyline: error 2 when N < 2. Markers: error 2 when N < 1. Fill area: error 1
// when N > 200, 2 when N < 2.
void TG_X11_PL(int n, std::span<const float> x, std::span<const float> y, int& error);
void TG_X11_PM(int n, std::span<const float> x, std::span<const float> y, int& error);
void TG_X11_FA(int n, std::span<const float> x, std::span<const float> y, int& error);
// Draws TEXT (ISO 8859-1, up to a NUL byte if any). Error -1 when it cannot be drawn.
void TG_X11_TEXTC(float x, float y, int& error, std::string_view text);
// Width in page units of the first N characters of TEXT in the current font.
// Works with no workstation open (a portrait page is assumed until one opens).
void TG_X11_TEXTWIDTH(int n, float& width, std::string_view text);

// Images: the world corners (X1, Y1) and (X2, Y2) give the pixel rectangle
// with left = column of X1, right = column of X2, bottom = row of Y1 and
// top = row of Y2 (form B); width = right - left + 1, height = bottom - top - 1.
// Image row i (0 at the bottom) and column j show element
//   (XSTRELM + trunc((j + 0.5) * XNUMELM / width), YSTRELM + trunc((i + 0.5) * YNUMELM / height))
// of the array (first dimension XDIM, elements counted from 1, first index
// fastest). Error 1: width or height below 1 (the masked real image raises
// them to 1 instead). Error 3: the region does not lie inside the array, or
// the array (or the mask) holds fewer than XDIM x YDIM elements' worth.
//
// Integer colour indices: each pixel is the low byte of the element.
void TG_X11_CA(float x1, float y1, float x2, float y2, int xdim, int ydim, int xstrelm, int ystrelm, int xnumelm,
               int ynumelm, std::span<const std::int32_t> indices, int& error);
// Real data: with MASKING set, an element whose mask byte is non-zero shows the
// masked colour index (its low byte); otherwise, with n the number of image
// colour indices and range = MAX - MIN (1.0 when below 1e-36), index =
// trunc((value - MIN) * n / range + 0.5) + first image index, held to the image
// indices (a NaN value shows the first).
void TG_X11_RMCA(bool masking, float x1, float y1, float x2, float y2, int xdim, int ydim, int xstrelm,
                 int ystrelm, int xnumelm, int ynumelm, std::span<const float> data,
                 std::span<const std::uint8_t> mask, float min, float max, int masked_index, int& error);

// Interactive input; the off-screen workstation has no window and gives error 1.
// Page coordinates of a pointer at column c and row r of the window are
// (c / max_pixels, (y_pixels - r) / max_pixels).
inline constexpr int TG_X11_WANT_KEY = 1;        // a single key ends the wait
inline constexpr int TG_X11_WANT_LINE = 2;       // a line typed and ended by Return (wins over WANT_KEY)
inline constexpr int TG_X11_WANT_BUTTON = 4;     // a mouse button ends the wait
inline constexpr int TG_X11_SHOW_CROSSHAIR = 8;  // a cross-hair follows the pointer

inline constexpr int TG_X11_KEY_EVENT = 1;
inline constexpr int TG_X11_LINE_EVENT = 2;
inline constexpr int TG_X11_BUTTON_EVENT = 3;

// Waits for what MODE asks for. A non-empty PROMPT, and any line being typed,
// are shown in a strip at the bottom of the window; Up and Down recall the
// last 40 lines entered (a line entered twice in a row counts once),
// BackSpace deletes. The rubber band (RUBBERBAND) is
// drawn from its anchor to the pointer. Overlays invert the page's pixels and
// vanish when the routine returns. Returns EVENT_TYPE (KEY_EVENT with the
// key's characters, or its X name for a key that types none, in TEXT;
// LINE_EVENT with the line in TEXT; BUTTON_EVENT with BUTTON 1 to 5) and the
// pointer's page coordinates X, Y at the event. Error 3: MODE asks for nothing.
void TG_X11_EVENT(int mode, std::string_view prompt, int& event_type, float& x, float& y, int& button,
                  std::string& text, int& error);
// Waits for one position: a button press (BUTTON 1 to 5) or a key (BUTTON 0),
// with a cross-hair; X, Y in page coordinates.
void TG_X11_COORDINATE(float& x, float& y, int& button, int& error);
// MODE 0 no rubber band, 1 a line, 2 a box, from the anchor (X, Y) in page
// coordinates to the pointer. Error 3 for another mode.
void TG_X11_RUBBERBAND(int mode, float x, float y, int& error);
// A magnified view (MAGNIFICATION 2 to 16) of the page around the pointer in a
// corner of the window, captioned "X=%5i, Y=%5i, I=%g" with the element under
// the pointer of an image drawn with the same arguments as TG_X11_RMCA. Ends at
// a button press (BUTTON 1 to 5) or a key (BUTTON 0) and returns the element
// (XELM, YELM; 0 and 0 when the pointer is not on the image). Error 3: as RMCA.
void TG_X11_SPYGLASS(float x1, float y1, float x2, float y2, int xdim, int ydim, int xstrelm, int ystrelm,
                     int xnumelm, int ynumelm, std::span<const float> data, int magnification, int& button,
                     int& xelm, int& yelm, int& error);
void TG_X11_TITLE(std::string_view title, int& error);
// The client size of the window (the page's size off-screen; 0 x 0 when closed).
void TG_X11_INQ_SIZE(int& width, int& height);

// The off-screen workstation (see above).
void tg_x11_set_png_folder(std::string folder);
// ACTION ends the process when the window's connection to the X server is
// lost, after an "ERROR: " line (without one: exit code 2).
void tg_x11_on_connection_lost(void (*action)());
const std::string& tg_x11_png_folder();
// False (with an "ERROR: " line) for an empty name or one with a '/'.
bool tg_x11_set_png_name(std::string_view name);
// The path of the last PNG file written ("" when none since the opening).
const std::string& tg_x11_last_png();
// The names of the pages that could not be written since the window was opened.
const std::vector<std::string>& tg_x11_failed_pages();

// For tests and tools: the page while a workstation is open (else nullptr),
// and the X window's id (0 when there is none).
const tg_x11::Page* tg_x11_page();
unsigned long tg_x11_window_id();

}  // namespace zef
