// The graphics system: false-colour images and x/y graphs on a page, with
// colour tables, axes, ticks, numbers, titles, labels and a colour key, drawn
// through the low-level graphics library (tg/tg.hpp).
//
// Units. Page coordinates have the longer page side 1.0 (portrait 0.707107 x
// 1.0); every position, gap, tick length and text size of a style is in page
// units. Data (world) coordinates are the caller's. Colours are graphics
// colour numbers 1 to 15 (black, white, red, green, blue, yellow, cyan,
// magenta, orange, grey, brown, violet, black, white, white), each resolved
// once to the nearest colour index of the window. Arrays are first index
// fastest: element (i, j) of an array with first dimension XMAXDAT is at
// offset (j - 1) * XMAXDAT + (i - 1); regions are 1-based and inclusive.
//
// Every routine takes the status value last and follows the status
// convention: entered with a bad status it records its position and returns;
// a fault sets 140000 plus a kind code (1, 2 array dimensions; 5, 6 regions;
// 13 order of two values; 17 integer out of range; 21 real out of range; 37,
// 38 a caller's array shorter than its declared size; 1000 a file that cannot
// be opened; 1010 a file that cannot be written). A setting routine that
// refuses a value keeps the stored item unchanged.
//
// The graphics system is one process-wide record (gs_state.hpp); it is drawn
// from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "io/status.hpp"
#include "tg/tg_driver.hpp"

namespace zef {

// ---------------------------------------------------------------------------
// Opening, options, update and closing.

// Opens the library and the window (workstation 1) with every default, after
// applying the graphics options of the command line; chooses the default
// colour table and resolves the graphics colours. The window is drawn on the
// off-screen workstation (one PNG file per update) when the command line asks
// for -PNG, and a PostScript file is opened as workstation 2 when it asks for
// -PS. A window that cannot be opened gives 132001 from the library.
void GS_OPEN_GRAPHICS(Status& status);
// Defaults, options and the library, without a window.
void GS_OPEN_NOTERM(Status& status);
void GS_DEF_GRAPHICS(Status& status);
// Reads the graphics options from the command line (see gs_match_option).
void GS_MSET_OPTIONS(Status& status);
void GS_MSET_LANDSCAPE(Status& status);
void GS_INQ_WINDOWFORMAT(std::int32_t& format, Status& status);
void GS_SET_WINDOWFORMAT(std::int32_t format, Status& status);
void GS_INQ_PSFILE(bool& open, Status& status);
void GS_SET_PSFILE(bool open, Status& status);
// Makes the drawing visible: updates the window (or writes the next PNG
// file) and, with a PostScript file open, ends its page.
void GS_UPDATE(Status& status);
// Finishes the PostScript file, if one is open: its last record, when it is
// the start of an empty page (or the end of the prologue), is replaced by
// "% End of PostScript file", otherwise that line is added; the file is
// closed and takes the place of the file named on the command line.
void GS_CLOSE_PS(Status& status);
void GS_CLOSE_GRAPHICS(Status& status);

// What a command-line argument means to the graphics system. Arguments are
// matched in upper case:
//   LANDSCAPE, +LANDSCAPE, -LANDSCAPE, LAND, +LAND, -LAND   landscape page
//   -COLOURS<n>, +COLOURS<n>; -COL<n>, +COL<n>   the colour-index pair, n held
//        to 16 .. 256 (number_ok false when no integer follows)
//   -DFORM, +DFORM, -DMENU, +DMENU (first 6 characters)   documentation flags
//   -PNG <folder>, -PNG=<folder>   draw on the off-screen workstation, one PNG
//        file per update into the folder
//   -PS <file>, -PS=<file>   every page also into a PostScript file
// For -PNG and -PS the value keeps its case; value_follows says that the next
// argument is the value.
enum class GsOptionKind { none, landscape, colours, dform, dmenu, png, postscript };
struct GsOption {
  GsOptionKind kind = GsOptionKind::none;
  bool number_ok = false;  // -COLOURS / -COL: an integer was read
  std::int32_t number = 0;
  bool value_follows = false;
  std::string value;
};
GsOption gs_match_option(std::string_view argument);

// The name of the next PNG file of the off-screen workstation ("slice_00005.png");
// does nothing when the pages go to a window.
void gs_set_page_name(std::string_view name);
// Closes and removes the unfinished PostScript file of a run that failed.
void gs_abandon_postscript();
// Whether the next opening may write the PostScript file that the command
// line names (true until changed): a run whose parameter file was refused
// opens the graphics system but must not replace an earlier file.
void gs_permit_postscript_file(bool permitted);

// ---------------------------------------------------------------------------
// Colour tables.

void GS_DEF_COLOURS(Status& status);
void GS_CAL_COLOURS(Status& status);
void GS_DEF_LUTCHOICE(Status& status);
// TABLE 0 to 11 (else 140017), LEVELS the number of distinct colours.
void GS_SET_LUTCHOICE(std::int32_t table, std::int32_t levels, Status& status);
void GS_INQ_LUTCHOICE(std::int32_t& table, std::int32_t& levels, Status& status);
// Computes the image colour table for the current choice and loads it.
void GS_COLOURS(Status& status);
// Interpolates NUM_CONTROL control colours (of MAX_CONTROL held by CONTROL)
// over the entries FIRST .. LAST of OUTPUT (SIZE entries, indexed from 0) in
// LEVELS steps: index FIRST + j - 1 gets level r = round(j (LEVELS - 1) / n),
// n = LAST - FIRST + 1, and the colour at position r / (LEVELS - 1) of the way
// from the first control colour to the last. MAX_CONTROL < 1: 140001;
// NUM_CONTROL < 1 or above MAX_CONTROL: 140005; LAST < FIRST: 140013; FIRST
// below 0, LAST at or beyond SIZE, or LEVELS below 1: 140017. One level gives
// every entry the first control colour.
void GS_CAL_COLOURTABLE(std::int32_t max_control, std::int32_t num_control, std::span<const TgRgb> control,
                        std::int32_t first, std::int32_t last, std::int32_t levels, std::int32_t size,
                        std::span<TgRgb> output, Status& status);

// The device colour index of graphics colour COLOUR (0 gives index 0); a
// colour below 0 or above 15 gives 140017.
std::int32_t gs_device_colour(std::int32_t colour, Status& status);

// ---------------------------------------------------------------------------
// Style items: each SET routine stores its fields after its checks, each INQ
// routine returns them. Rectangles are XMIN, YMIN, XMAX, YMAX.

void GS_DEF_ATTRIBUTES(Status& status);

void GS_SET_BACKGROUND(bool fill, std::int32_t colour, Status& status);
void GS_INQ_BACKGROUND(bool& fill, std::int32_t& colour, Status& status);
// Graph page position (page rectangle) and the one used by the last drawing.
void GS_SET_GPP(float xmin, float ymin, float xmax, float ymax, Status& status);
void GS_INQ_GPP(float& xmin, float& ymin, float& xmax, float& ymax, Status& status);
void GS_SET_DGPP(float xmin, float ymin, float xmax, float ymax, Status& status);
void GS_INQ_DGPP(float& xmin, float& ymin, float& xmax, float& ymax, Status& status);
// Gaps of the y-axis numbers and x-axis numbers from their axes, and of the
// title, x label and y label from the graph.
void GS_SET_GRAPHLAYOUT(float y_numbers, float x_numbers, float title, float x_label, float y_label,
                        Status& status);
void GS_INQ_GRAPHLAYOUT(float& y_numbers, float& x_numbers, float& title, float& x_label, float& y_label,
                        Status& status);
// Data range of x/y graphs, its automatic sides, the drawn data range and
// the image data range (data rectangles).
void GS_SET_DDR(float xmin, float ymin, float xmax, float ymax, Status& status);
void GS_INQ_DDR(float& xmin, float& ymin, float& xmax, float& ymax, Status& status);
void GS_SET_AUTODDR(bool xmin, bool ymin, bool xmax, bool ymax, Status& status);
void GS_INQ_AUTODDR(bool& xmin, bool& ymin, bool& xmax, bool& ymax, Status& status);
void GS_SET_DDDR(float xmin, float ymin, float xmax, float ymax, Status& status);
void GS_INQ_DDDR(float& xmin, float& ymin, float& xmax, float& ymax, Status& status);
// An unordered rectangle also writes "GS_SET_IDR: Bad image data region" and
// the four values on standard output.
void GS_SET_IDR(float xmin, float ymin, float xmax, float ymax, Status& status);
void GS_INQ_IDR(float& xmin, float& ymin, float& xmax, float& ymax, Status& status);
void GS_SET_IASPECT(bool keep, Status& status);
void GS_INQ_IASPECT(bool& keep, Status& status);
// MODE 0 region minimum and maximum, 1 MIN and MAX as given, 2 MIN given and
// the region maximum, 3 the region minimum and MAX given, 4 automatic from
// sample windows. Mode outside 0 .. 4: 140017; mode 1 with MIN > MAX: 140013.
void GS_SET_IMAGESCALE(std::int32_t mode, float min, float max, Status& status);
void GS_INQ_IMAGESCALE(std::int32_t& mode, float& min, float& max, Status& status);
// The colour key: drawn or not, and a second value that is only stored.
void GS_SET_LUT(bool drawn, std::int32_t value, Status& status);
void GS_INQ_LUT(bool& drawn, std::int32_t& value, Status& status);
void GS_SET_DLUTPC(bool drawn, float xmin, float ymin, float xmax, float ymax, Status& status);
void GS_INQ_DLUTPC(bool& drawn, float& xmin, float& ymin, float& xmax, float& ymax, Status& status);
void GS_INQ_MASKCOLOUR(std::int32_t& colour, Status& status);
void GS_SET_DATALOGLIN(bool x_linear, bool y_linear, Status& status);
void GS_INQ_DATALOGLIN(bool& x_linear, bool& y_linear, Status& status);
void GS_SET_AXESLOGLIN(bool x_linear, bool y_linear, Status& status);
void GS_INQ_AXESLOGLIN(bool& x_linear, bool& y_linear, Status& status);
// Axis sides of x and y: 0 axes on both sides, both numbered; 1 one side;
// 2 both sides, one numbered. Outside 0 .. 2: 140017.
void GS_SET_AXESSTYLE(std::int32_t x, std::int32_t y, Status& status);
void GS_INQ_AXESSTYLE(std::int32_t& x, std::int32_t& y, Status& status);
// Tick sides: x ticks inside and outside the frame, y ticks inside and outside.
void GS_SET_FRAMESTYLE(bool x_inside, bool x_outside, bool y_inside, bool y_outside, Status& status);
void GS_INQ_FRAMESTYLE(bool& x_inside, bool& x_outside, bool& y_inside, bool& y_outside, Status& status);

struct GsAxisStyle {
  std::int32_t line_type = 1;
  float width = 1.0f;
  std::int32_t colour = 1;
  float major_length = 0.01f;
  float minor_length = 0.005f;
  std::int32_t minor_ticks = 9;  // per interval
};
// Line type outside 0 .. 4: 140017; width <= 0: 140021.
void GS_SET_HAXESSTYLE(std::int32_t line_type, float width, std::int32_t colour, float major_length,
                       float minor_length, std::int32_t minor_ticks, Status& status);
void GS_INQ_HAXESSTYLE(std::int32_t& line_type, float& width, std::int32_t& colour, float& major_length,
                       float& minor_length, std::int32_t& minor_ticks, Status& status);
void GS_SET_VAXESSTYLE(std::int32_t line_type, float width, std::int32_t colour, float major_length,
                       float minor_length, std::int32_t minor_ticks, Status& status);
void GS_INQ_VAXESSTYLE(std::int32_t& line_type, float& width, std::int32_t& colour, float& major_length,
                       float& minor_length, std::int32_t& minor_ticks, Status& status);

// Major ticks: automatic, or FIRST, STEP and NUMBER as given. A drawing with
// automatic ticks stores what it chose here.
void GS_SET_XLTICKS(bool automatic, float first, float step, std::int32_t number, Status& status);
void GS_INQ_XLTICKS(bool& automatic, float& first, float& step, std::int32_t& number, Status& status);
void GS_SET_YLTICKS(bool automatic, float first, float step, std::int32_t number, Status& status);
void GS_INQ_YLTICKS(bool& automatic, float& first, float& step, std::int32_t& number, Status& status);

struct GsEnumStyle {
  bool on = true;
  std::int32_t font = 1;
  std::int32_t colour = 1;
  float size = 1.0f;
  float size_2 = 1.0f;
  std::int32_t value = 0;
  std::int32_t max_chars = 5;  // the width numbers are written in
  std::int32_t decimals = 2;
  bool automatic_field = true;
  bool automatic_decimals = true;
};
// Sizes <= 0: 140021; MAX_CHARS < 1: 140017; DECIMALS >= MAX_CHARS: 140013.
void GS_SET_XAXISENUM(const GsEnumStyle& style, Status& status);
void GS_INQ_XAXISENUM(GsEnumStyle& style, Status& status);
void GS_SET_YAXISENUM(const GsEnumStyle& style, Status& status);
void GS_INQ_YAXISENUM(GsEnumStyle& style, Status& status);

struct GsTextStyle {
  bool on = true;
  std::int32_t font = 1;
  std::int32_t colour = 1;
  float size = 1.0f;
  float size_2 = 1.0f;  // stored only
  std::int32_t value = 0;  // stored only
};
// Sizes <= 0: 140021.
void GS_SET_TITLESTYLE(const GsTextStyle& style, Status& status);
void GS_INQ_TITLESTYLE(GsTextStyle& style, Status& status);
void GS_SET_XLABELSTYLE(const GsTextStyle& style, Status& status);
void GS_INQ_XLABELSTYLE(GsTextStyle& style, Status& status);
void GS_SET_YLABELSTYLE(const GsTextStyle& style, Status& status);
void GS_INQ_YLABELSTYLE(GsTextStyle& style, Status& status);
// 1 rotated, reading upwards; 0 or 2 horizontal.
void GS_SET_YLABELORIENTATION(std::int32_t orientation, Status& status);
void GS_INQ_YLABELORIENTATION(std::int32_t& orientation, Status& status);

// Grid lines: horizontal coarse, vertical coarse, horizontal fine, vertical fine.
void GS_SET_GRID(bool h_coarse, bool v_coarse, bool h_fine, bool v_fine, Status& status);
void GS_INQ_GRID(bool& h_coarse, bool& v_coarse, bool& h_fine, bool& v_fine, Status& status);
void GS_SET_HCOARSEGRID(std::int32_t line_type, float width, std::int32_t colour, Status& status);
void GS_INQ_HCOARSEGRID(std::int32_t& line_type, float& width, std::int32_t& colour, Status& status);
void GS_SET_VCOARSEGRID(std::int32_t line_type, float width, std::int32_t colour, Status& status);
void GS_INQ_VCOARSEGRID(std::int32_t& line_type, float& width, std::int32_t& colour, Status& status);
void GS_SET_HFINEGRID(std::int32_t line_type, float width, std::int32_t colour, Status& status);
void GS_INQ_HFINEGRID(std::int32_t& line_type, float& width, std::int32_t& colour, Status& status);
void GS_SET_VFINEGRID(std::int32_t line_type, float width, std::int32_t colour, Status& status);
void GS_INQ_VFINEGRID(std::int32_t& line_type, float& width, std::int32_t& colour, Status& status);

// The key of the curves of x/y graphs: drawn or not, its page rectangle
// (ordered, else 140013) and whether a frame is drawn around it.
void GS_SET_KEY(bool drawn, float xmin, float ymin, float xmax, float ymax, bool frame, Status& status);
void GS_INQ_KEY(bool& drawn, float& xmin, float& ymin, float& xmax, float& ymax, bool& frame, Status& status);
struct GsKeyStyle {
  std::int32_t font = 1;
  std::int32_t colour = 1;
  float size = 1.0f;
  float size_2 = 1.0f;
  std::int32_t value_1 = 0;
  std::int32_t value_2 = 1;
  float size_3 = 1.0f;
  std::int32_t value_3 = 1;
};
// Sizes <= 0: 140021.
void GS_SET_KEYSTYLE(const GsKeyStyle& style, Status& status);
void GS_INQ_KEYSTYLE(GsKeyStyle& style, Status& status);
void GS_SET_ERRORBARS(bool x, bool y, Status& status);
void GS_INQ_ERRORBARS(bool& x, bool& y, Status& status);

// Curve styles: 40 slots; curve c of a graph uses slot ((c - 1) mod 40) + 1.
// A slot outside 1 .. 40 gives 140017.
inline constexpr std::int32_t GS_MAX_CURVE_STYLES = 40;
void GS_SET_CURVESTYLE(std::int32_t slot, bool line, bool markers, bool error_bars, Status& status);
void GS_INQ_CURVESTYLE(std::int32_t slot, bool& line, bool& markers, bool& error_bars, Status& status);
// LINE_MODE 0 straight lines through the points, 1 a smooth curve y(x), 2 a
// smooth curve through the points in their order; others draw no line.
// Width <= 0: 140021.
void GS_SET_CURVELINE(std::int32_t slot, std::int32_t line_type, std::int32_t colour, float width, bool closed,
                      std::int32_t line_mode, Status& status);
void GS_INQ_CURVELINE(std::int32_t slot, std::int32_t& line_type, std::int32_t& colour, float& width,
                      bool& closed, std::int32_t& line_mode, Status& status);
// Marker types 1 dot, 2 plus, 3 star, 4 circle, 5 cross; 6 to 12 repeat 2
// to 5 in turn. Size <= 0: 140021.
void GS_SET_CURVEMARKERS(std::int32_t slot, std::int32_t type, std::int32_t colour, float size, Status& status);
void GS_INQ_CURVEMARKERS(std::int32_t slot, std::int32_t& type, std::int32_t& colour, float& size, Status& status);
// Stored only: whether markers other than dots are drawn by the graphics
// system rather than by the device (true).
void GS_INQ_CURVESOFTMARKERS(std::int32_t slot, bool& soft, Status& status);
// Error bars: MODE 0 plain bars, 1 bars with short end lines; line type,
// colour and width (<= 0: 140021).
void GS_SET_CURVEERRORS(std::int32_t slot, std::int32_t mode, std::int32_t line_type, std::int32_t colour,
                        float width, Status& status);
void GS_INQ_CURVEERRORS(std::int32_t slot, std::int32_t& mode, std::int32_t& line_type, std::int32_t& colour,
                        float& width, Status& status);

// Annotations: none are defined in this system (the counts are 0); their
// text style is stored.
struct GsAnnotationStyle {
  bool on = true;
  float x = 0.1f;
  float y = 0.2928933f;
  std::int32_t font = 1;
  std::int32_t colour = 1;
  float size = 1.0f;
  float size_2 = 1.0f;
  std::int32_t value = 0;
  float spacing = 1.8f;
};
void GS_SET_ATEXTSTYLE(const GsAnnotationStyle& style, Status& status);  // sizes <= 0: 140021
void GS_INQ_ATEXTSTYLE(GsAnnotationStyle& style, Status& status);
void GS_INQ_ATEXT(std::int32_t& number, Status& status);
void GS_INQ_ALABEL(std::int32_t& number, Status& status);
void GS_INQ_ARROW(std::int32_t& number, Status& status);

// 3-D display settings, stored only.
void GS_SET_3DSTYLE(std::int32_t value_1, std::int32_t value_2, float value_3, bool flag_1, bool flag_2,
                    std::int32_t value_4, Status& status);
void GS_INQ_3DSTYLE(std::int32_t& value_1, std::int32_t& value_2, float& value_3, bool& flag_1, bool& flag_2,
                    std::int32_t& value_4, Status& status);
void GS_SET_3DSIMAGE(std::int32_t value_1, std::int32_t value_2, Status& status);
void GS_INQ_3DSIMAGE(std::int32_t& value_1, std::int32_t& value_2, Status& status);
void GS_SET_3DAXES(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3, Status& status);
void GS_INQ_3DAXES(std::int32_t& value_1, std::int32_t& value_2, std::int32_t& value_3, Status& status);

// Drawing with styles: line type, width (<= 0: 140021) and colour;
// fill style and colour; text font, colour, height in world y units (<= 0
// writes the height on standard output and gives 140021), horizontal and
// vertical alignment and the up-vector (UP_X, UP_Y), which turns the text by
// atan2(UP_Y, UP_X) - 90 degrees.
void GS_LINESTYLE(std::int32_t line_type, float width, std::int32_t colour, Status& status);
void GS_FILLSTYLE(std::int32_t style, std::int32_t colour, Status& status);
void GS_TEXTSTYLE(std::int32_t font, std::int32_t colour, float height, float ignored_1, float ignored_2,
                  float ignored_3, std::int32_t horizontal, std::int32_t vertical, float up_x, float up_y,
                  Status& status);
void GS_LINE(float x1, float y1, float x2, float y2, Status& status);
void GS_RECTANGLE(float x1, float y1, float x2, float y2, bool outline, bool fill, Status& status);

// ---------------------------------------------------------------------------
// Axes, ticks and annotations (of the drawn data range).

void GS_AXISFRAME(Status& status);
// Automatic major ticks for MIN .. MAX (MIN >= MAX: 140013; a value that is
// not finite: 140021): a 1-2-5 step of about a tenth of the range, the first
// tick not noticeably below MIN, and the number of ticks up to MAX.
void GS_CAL_TICKS(float min, float max, float& first, float& step, std::int32_t& number, Status& status);
// One linear axis at POSITION (a world coordinate across the axis) from MIN
// to MAX, ticks on the negative side (below, or left) and positive side, and
// numbers on the negative or positive side.
void GS_LINAXIS(bool x_axis, float min, float max, float position, float first, float step, std::int32_t number,
                bool ticks_negative, bool ticks_positive, bool numbers, bool numbers_negative, Status& status);
// Axis line, major and minor ticks; lengths in world units across the axis.
void GS_LINTICKS(bool x_axis, float min, float max, float position, float first, float step, std::int32_t number,
                 std::int32_t minor_ticks, bool ticks_negative, bool ticks_positive, float major_length,
                 float minor_length, Status& status);
// The numbers of the major ticks; POSITION is where they stand across the axis.
void GS_LINAXENUM(bool x_axis, float first, float step, std::int32_t number, float position,
                  bool numbers_negative, Status& status);
// The decimals that FIRST and STEP need when written with at most DECIMALS
// decimals and trailing zeros stripped.
void GS_CAL_ENUMFIELD(float first, float step, std::int32_t decimals, std::int32_t& needed, Status& status);
// The factor label "10" with EXPONENT raised after it, its left end at the
// page point (X, Y) (baseline), in text HEIGHT page units. |EXPONENT| > 99:
// 140017.
void GS_EXPONT(float x, float y, std::int32_t exponent, float height, Status& status);
void GS_TITLE(std::string_view text, Status& status);
void GS_XLABEL(std::string_view text, Status& status);
void GS_YLABEL(std::string_view text, Status& status);
void GS_GRID(Status& status);
void GS_ATEXT(Status& status);
void GS_ARROWS(Status& status);
void GS_ALABELS(Status& status);

// ---------------------------------------------------------------------------
// Image plot. DATA holds XMAXDAT x YMAXDAT values (else 140037), X_AXIS at
// least XMAXDAT and Y_AXIS at least YMAXDAT axis values (else 140038): the
// centres of the columns and rows. XMAXDAT < 1: 140001; YMAXDAT < 1: 140002;
// a region outside the array or empty in x: 140005, in y: 140006.

// A region more than one element wide and high as an image with axes, title,
// labels and colour key (ZLABEL under the key); one column or one row as an
// x/y graph of the values.
void GS_PLOT(std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data,
             std::span<const float> x_axis, std::span<const float> y_axis, std::int32_t xstrelm,
             std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm, std::string_view title,
             std::string_view xlabel, std::string_view ylabel, std::string_view zlabel, Status& status);
// The image path; at least two columns and two rows.
void GS_2DIMAGE(std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data,
                std::span<const float> x_axis, std::span<const float> y_axis, std::int32_t xstrelm,
                std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm, std::string_view title,
                std::string_view xlabel, std::string_view ylabel, std::string_view zlabel, Status& status);
// With MASKING, an element whose mask byte is not zero is drawn in the masked
// colour (MASK holds XMAXDAT x YMAXDAT bytes, else 140038).
void GS_2DMIMAGE(bool masking, std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data,
                 std::span<const std::uint8_t> mask, std::span<const float> x_axis, std::span<const float> y_axis,
                 std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm,
                 std::string_view title, std::string_view xlabel, std::string_view ylabel, std::string_view zlabel,
                 Status& status);
// The image itself, in the image data range, with the scaling of MODE; MIN
// and MAX return the values mapped to the first and last image colour.
void GS_2DMCELLARRAY(bool masking, std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data,
                     std::span<const std::uint8_t> mask, std::int32_t xstrelm, std::int32_t ystrelm,
                     std::int32_t xendelm, std::int32_t yendelm, std::int32_t mode, float& min, float& max,
                     Status& status);
// Clears the page and paints it in the background colour.
void GS_BACKGROUND(Status& status);
// The colour key for MIN .. MAX (MIN > MAX: 140013, with both values on
// standard output): a bar of every image colour 0.125 .. 0.1 page units under
// the graph page position (raised to 0.2 above the page's bottom when it
// starts lower, as in landscape; the image plot then fits its image above
// that), with ticks, numbers and ZLABEL. HORIZONTAL false is drawn the same way.
void GS_LUTSCALE(float min, float max, bool horizontal, std::string_view zlabel, Status& status);
// Copies elements YSTRELM .. YENDELM of column COLUMN of DATA to the same
// positions of VECTOR (at least YENDELM elements).
void GS_PLOTSUB(std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data, std::int32_t column,
                std::int32_t ystrelm, std::int32_t yendelm, std::span<float> vector, Status& status);

// ---------------------------------------------------------------------------
// X/Y graphs. Curve arrays hold MAXDAT x MAXCURVES values, one column per
// curve; curve c uses elements FIRST(c) .. LAST(c) of its column. Error
// arrays (distances below and above each value) are read only while their
// error-bar switch is on and may be empty otherwise.

void GS_XYSGRAPH(std::int32_t n, std::int32_t first, std::int32_t last, std::span<const float> x,
                 std::span<const float> y, std::string_view title, std::string_view xlabel, std::string_view ylabel,
                 Status& status);
struct GsCurves {
  std::int32_t maxdat = 0;
  std::int32_t maxcurves = 0;
  std::int32_t ncurves = 0;
  std::span<const std::int32_t> first;
  std::span<const std::int32_t> last;
  std::span<const float> x;
  std::span<const float> y;
  std::span<const float> x_lower;
  std::span<const float> x_upper;
  std::span<const float> y_lower;
  std::span<const float> y_upper;
};
void GS_XYEGRAPH(const GsCurves& curves, std::string_view title, std::string_view xlabel, std::string_view ylabel,
                 Status& status);
// The automatic data range of the curves; sets the data window and the clip window.
void GS_CAL_DDR(const GsCurves& curves, Status& status);
void GS_XYCURVES(const GsCurves& curves, Status& status);
// Curve COLUMN (1-based) of CURVES in curve style SLOT.
void GS_XYCURVE(const GsCurves& curves, std::int32_t column, std::int32_t slot, Status& status);
void GS_MARKERS(std::int32_t maxdat, std::int32_t first, std::int32_t last, std::span<const float> x,
                std::span<const float> y, std::int32_t slot, Status& status);
// Size <= 0: 140021; colour below 0: 140017.
void GS_MARKERSTYLE(std::int32_t type, float size, std::int32_t colour, Status& status);
// Draws nothing: curves have no names to show in a key.
void GS_KEY(std::int32_t ncurves, Status& status);

}  // namespace zef
