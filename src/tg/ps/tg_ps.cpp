/*
 * Writes one PostScript workstation's drawing as text records, with every routine sharing the
 * single TgPsState from tg_ps_state(). TG_PS_OPEN must run first: it sets the unit, the colour
 * mode and the page region, resets the per-file counters and writes the prologue. TG_PS_TRANSFORM
 * then sets the scale and offset that page_x and page_y use for every world coordinate. Each
 * attribute or primitive routine checks its arguments, builds records of integer operands followed
 * by a procedure name, and passes them to write(), which opens a numbered page when none is open.
 * TG_PS_UPDATE ends the page; the first cell array also writes the cell-array procedures through
 * TG_PS_WCA.
 */
#include "tg/ps/tg_ps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "io/messages.hpp"
#include "io/tokens.hpp"
#include "tg/ps/prologue.hpp"
#include "tg/tg_state.hpp"

namespace zef {

// Created on first use; before TG_PS_OPEN the member defaults describe the default portrait region
// with an identity-like scale of S.
TgPsState& tg_ps_state() {
  static TgPsState state;
  return state;
}

namespace {

using tg_ps::cell_array_block;
using tg_ps::landscape_record;
using tg_ps::prologue_records;

// The final status is ST_MOD_TG plus the kind, and the position is saved with it; callers return
// straight after, so nothing is written for a refused call.
void fail(Status& status, Status kind, std::string_view position) {
  status = ST_MOD_TG + kind;
  ST_SAVE(position);
}

// Bypasses page bookkeeping, so the prologue and the records between pages come before the next
// "%%Page:" comment instead of opening a page.
void write_raw(std::string_view record, Status& status) { IO_WRITE_FILE(tg_ps_state().unit, record, status); }

// A record of a page: the first one after the prologue or a page end is
// preceded by the page's comment.
void write(std::string_view record, Status& status) {
  TgPsState& s = tg_ps_state();
  // A page opens only while the status is good, so a failed call does not raise the count. The
  // first record after TG_PS_OPEN gives pages 0 to 1 and "%%Page: 1 1".
  if (!s.in_page && status == STATUS_GOOD) {
    s.in_page = true;
    ++s.pages;
    const std::string number = IO_ITOC(s.pages);
    write_raw("%%Page: " + number + " " + number, status);
  }
  write_raw(record, status);
}

// Truncation towards zero into the integer range; a value that is not a number gives 0.
std::int32_t trunc_int(double v) {
  // NaN is handled first because clamp would pass it through and the cast would be undefined; the
  // lower bound is -2147483647, so INT_MIN is never produced. Example: -3.7 gives -3.
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

// Rounding to the nearest integer, halves away from zero.
std::int32_t round_int(double v) { return trunc_int(std::round(v)); }

// The scaled value is truncated before the offset is added. Example: sx 7871, ox 180, x 0.5 gives
// trunc(3935.5) = 3935, plus 180 = 4115.
std::int32_t page_x(float x) {
  const TgPsState& s = tg_ps_state();
  return trunc_int(std::trunc(s.sx * x) + s.ox);
}

std::int32_t page_y(float y) {
  const TgPsState& s = tg_ps_state();
  return trunc_int(std::trunc(s.sy * y) + s.oy);
}

// Integers joined by single blanks, then the command name.
std::string command(std::initializer_list<std::int32_t> operands, std::string_view name) {
  std::string record;
  for (const std::int32_t v : operands) {
    record += IO_ITOC(v);
    record += ' ';
  }
  record += name;
  return record;
}

// NaN fails both comparisons, so it is refused like an out-of-range value.
bool colour_component_ok(float c) { return c >= 0.0f && c <= 1.0f; }

// The weights sum to 1.0, so components in [0, 1] give a grey level in [0, 1].
float grey_of(float red, float green, float blue) { return 0.5f * red + 0.39f * green + 0.11f * blue; }

// The conversion's own status and its written flag are discarded, so formatting never changes the
// caller's status.
std::string colour_value(float v) {
  bool written = false;
  std::string text;
  Status own = STATUS_GOOD;
  IO_VTOC(v, 5, 4, false, true, false, written, text, own);
  return text;
}

// All three components are checked before anything is written. Colour files get "r g b name"; grey
// files get one grey level and the name.
void colour_command(float red, float green, float blue, std::string_view name, std::string_view position,
                    Status& status) {
  if (!st_enter(status, position)) return;
  if (!colour_component_ok(red) || !colour_component_ok(green) || !colour_component_ok(blue))
    return fail(status, ST_REAL_RANGE_DIM1, position);
  std::string record;
  if (tg_ps_state().colour)
    record = colour_value(red) + " " + colour_value(green) + " " + colour_value(blue);
  else
    record = colour_value(grey_of(red, green, blue));
  record += ' ';
  record += name;
  write(record, status);
}

// A negative N is refused; N may be smaller than the arrays, and only the first N points are used.
bool points_fit(std::int32_t n, std::span<const float> x, std::span<const float> y) {
  return n >= 0 && static_cast<std::size_t>(n) <= x.size() && static_cast<std::size_t>(n) <= y.size();
}

// Appends points to records of at least 70 characters; finish() adds the count
// and the command name and writes the last record.
class PointRecords {
 public:
  explicit PointRecords(Status& status) : status_(status) {}
  // Each point appends "x y " in page units. The record is written once it reaches 70 characters,
  // so a pair is never split across records.
  void add(float x, float y) {
    buffer_ += IO_ITOC(page_x(x));
    buffer_ += ' ';
    buffer_ += IO_ITOC(page_y(y));
    buffer_ += ' ';
    if (buffer_.size() >= 70) {
      write(buffer_, status_);
      buffer_.clear();
    }
  }
  // The count and the name join whatever points remain, so the last record can hold points too.
  // Points still buffered are lost unless finish is called once for each group.
  void finish(std::int32_t count, std::string_view name) {
    buffer_ += IO_ITOC(count);
    buffer_ += ' ';
    buffer_ += name;
    write(buffer_, status_);
    buffer_.clear();
  }

 private:
  Status& status_;
  std::string buffer_;
};

// Pixels as two upper-case hexadecimal digits each, 39 to a record.
class HexRecords {
 public:
  explicit HexRecords(Status& status) : status_(status) {}
  // Only the low byte is written, so -1 gives "FF" and 256 gives "00". Flushing at 78 characters
  // gives 39 pixels to a record.
  void add(std::int32_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned>(value) & 0xFFu;
    buffer_ += digits[byte >> 4];
    buffer_ += digits[byte & 0xFu];
    if (buffer_.size() >= 78) flush();
  }
  // An empty buffer writes nothing, so a row that ends exactly at a record boundary produces no
  // empty record.
  void flush() {
    if (buffer_.empty()) return;
    write(buffer_, status_);
    buffer_.clear();
  }

 private:
  Status& status_;
  std::string buffer_;
};

// Truncates, so 1.0 gives 255 and 0.5 gives 127; out-of-range components are clamped to 0 or 255.
std::int32_t byte_of(float component) { return std::clamp(trunc_int(255.0 * component), 0, 255); }

// What a file holds for a colour index: the index itself, or in a grey file
// the grey level of its colour.
std::int32_t pixel_value(std::int32_t index) {
  // The index is reduced to its low byte before the table lookup, so -1 uses entry 255.
  const auto byte = static_cast<std::size_t>(static_cast<unsigned>(index) & 0xFFu);
  if (tg_ps_state().colour) return static_cast<std::int32_t>(byte);
  const TgRgb& c = tg_colour_state().table[byte];
  return byte_of(grey_of(c.red, c.green, c.blue));
}

// The block size and the pixels of a cell array of XNUMELM x YNUMELM elements.
struct Blocks {
  std::int32_t xbin, ybin, nx, ny;
};

// With TG_RESOLUTION R, a side of up to R elements keeps a block size of 1. Example with R = 600:
// 1001 elements give xbin 999/600 + 1 = 2 and nx 500, and the leftover last element is not drawn.
Blocks blocks_of(std::int32_t xnumelm, std::int32_t ynumelm) {
  Blocks b{};
  b.xbin = (xnumelm - 1) / TG_RESOLUTION + 1;
  b.ybin = (ynumelm - 1) / TG_RESOLUTION + 1;
  b.nx = xnumelm / b.xbin;
  b.ny = ynumelm / b.ybin;
  return b;
}

// The records before the pixels of a cell array: the colour table (colour
// files), the line strings and the corner record.
void cell_array_head(const Blocks& b, float x1, float y1, float x2, float y2, const char* corner_format,
                     Status& status) {
  // The procedures are written once per file, before the first cell array's records.
  if (!tg_ps_state().functions) TG_PS_WCA(status);
  const bool colour = tg_ps_state().colour;
  char text[160];
  if (colour) {
    // Six hex digits per table entry, so a record is written after every 13 entries.
    write("ct", status);
    // 13 entries (78 digits) to a record.
    std::string record;
    for (const TgRgb& c : tg_colour_state().table) {
      for (const float component : {c.red, c.green, c.blue}) {
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(byte_of(component)));
        record += text;
      }
      if (record.size() >= 78) {
        write(record, status);
        record.clear();
      }
    }
    if (!record.empty()) write(record, status);
    write("pop pop  % Remove status return from stack", status);
  }
  // Each string holds one image row: nx bytes, and 3 nx bytes in colour files.
  std::snprintf(text, sizeof text, "/pixel_string %5d string def  %% String to hold line of pixels", b.nx);
  write(text, status);
  if (colour) {
    std::snprintf(text, sizeof text, "/rgb_string %5d string def  %% String to hold line of rgb values", 3 * b.nx);
    write(text, status);
  }
  // CORNER_FORMAT takes six integers: the two page corners, then nx and ny.
  std::snprintf(text, sizeof text, corner_format, page_x(x1), page_y(y1), page_x(x2), page_y(y2), b.nx, b.ny);
  write(text, status);
}

// Checks a cell array's arguments; XDIM below 1 is reported with BAD_XDIM_POSITION.
bool cell_region_ok(const TgCellRegion& r, std::size_t data_size, bool masking, std::size_t mask_size,
                    std::string_view position, std::string_view bad_xdim_position, Status& status) {
  // tg_check_cell_region returns 0 when the region is usable, otherwise the status kind to report.
  const std::int32_t kind = tg_check_cell_region(r, data_size, masking, mask_size);
  if (kind == 0) return true;
  fail(status, kind, kind == ST_ARRAY_DIM1 ? bad_xdim_position : position);
  return false;
}

}  // namespace

// Uses the page count of the current file, so it should be taken after the last page is ended.
std::vector<std::string> tg_ps_trailer_records() {
  return {"%%Trailer", "%%Pages: " + IO_ITOC(tg_ps_state().pages), "%%EOF"};
}

// Only selector 0 sets the region; any other value keeps the region already in the state. With the
// default region, width is 5690 - 180 + 1 = 5511, height is 7871, and s is 7871. font_size is not
// reset here.
void TG_PS_OPEN(int unit, std::int32_t region_selector, std::int32_t landscape, bool colour, Status& status) {
  if (!st_enter(status, "Subroutine TG_PS_OPEN V0.9")) return;
  TgPsState& s = tg_ps_state();
  s.unit = unit;
  s.landscape = landscape;
  s.colour = colour;
  if (region_selector == 0) {
    s.xmin = 180;
    s.ymin = 230;
    s.xmax = 5690;
    s.ymax = 8100;
  }
  s.width = s.xmax - s.xmin + 1;
  s.height = s.ymax - s.ymin + 1;
  s.s = std::max(s.width, s.height);
  s.functions = false;
  s.pages = 0;
  s.in_page = false;
  for (const std::string& record : prologue_records(s)) write_raw(record, status);
}

void TG_PS_TRANSFORM(float dxmin, float dymin, float dxmax, float dymax, float vxmin, float vymin, float vxmax,
                     float vymax, Status& status) {
  constexpr std::string_view position = "Function TG_PS_TRANSFORM V0.1";
  if (!st_enter(status, position)) return;
  // Written as !(a < b) so that equal bounds and NaN are refused as well.
  if (!(dxmin < dxmax) || !(vxmin < vxmax)) return fail(status, ST_RELATION_DIM1, position);
  if (!(dymin < dymax) || !(vymin < vymax)) return fail(status, ST_RELATION_DIM2, position);
  TgPsState& s = tg_ps_state();
  const auto size = static_cast<float>(s.s);
  // Example: data x from 0 to 10, viewport x from 0 to 0.7, and s 7871 give sx = 0.7 * 7871 / 10 =
  // 550.97 and ox = 180.
  s.sx = (vxmax - vxmin) * size / (dxmax - dxmin);
  s.ox = static_cast<float>(s.xmin) + vxmin * size - s.sx * dxmin;
  s.sy = (vymax - vymin) * size / (dymax - dymin);
  s.oy = static_cast<float>(s.ymin) + vymin * size - s.sy * dymin;
}

void TG_PS_UPDATE(Status& status) {
  if (!st_enter(status, "Function TG_PS_UPDATE V0.2")) return;
  // Goes through write(), so a page with no drawing still gets its page comment before "showpage".
  // The scale and turn that follow are raw and come before the next page's comment.
  write("showpage", status);
  tg_ps_state().in_page = false;
  write_raw("0.1 0.1 scale", status);
  if (tg_ps_state().landscape == 1) write_raw(landscape_record(tg_ps_state()), status);
}

void TG_PS_CLEAR(Status& status) {
  if (!st_enter(status, "Function TG_PS_CLEAR V0.1")) return;
  const TgPsState& s = tg_ps_state();
  // Once the file holds a cell array, `ca` is the image procedure.
  write(command({s.xmin, s.ymin, s.xmax, s.ymax}, s.functions ? "cr" : "ca"), status);
}

void TG_PS_CLIP(bool on, float xmin, float ymin, float xmax, float ymax, Status& status) {
  if (!st_enter(status, "Function TG_PS_CLIP V0.1")) return;
  if (!on) return write("initclip", status);
  const TgPsState& s = tg_ps_state();
  // Adds the offset before truncating, unlike page_x, so a clip edge can differ by one unit from a
  // point drawn at the same world coordinate.
  write(command({trunc_int(s.sx * xmin + s.ox), trunc_int(s.sy * ymin + s.oy), trunc_int(s.sx * xmax + s.ox),
                 trunc_int(s.sy * ymax + s.oy)},
                "cp"),
        status);
}

void TG_PS_LINESTYLE(std::int32_t style, Status& status) {
  constexpr std::string_view position = "Function TG_PS_LINESTYLE V0.1";
  if (!st_enter(status, position)) return;
  // Styles 0 to 4 are accepted; anything else writes nothing.
  if (style < 0 || style > 4) return fail(status, ST_REAL_RANGE_DIM1, position);
  write(command({style}, "pt"), status);
}

void TG_PS_LINEWIDTH(float width, Status& status) {
  if (!st_enter(status, "Function TG_PS_LINEWIDTH V0.1")) return;
  // Example: width 1 with s 7871 gives trunc(5.247) = 5.
  write(command({trunc_int(width * static_cast<float>(tg_ps_state().s) / 1500.0f)}, "pw"), status);
}

void TG_PS_LINECOLOUR(float red, float green, float blue, Status& status) {
  colour_command(red, green, blue, "pc", "Function TG_PS_LINECOLOUR V0.2", status);
}

void TG_PS_FILLCOLOUR(float red, float green, float blue, Status& status) {
  colour_command(red, green, blue, "fc", "Function TG_PS_FILLCOLOUR V0.2", status);
}

void TG_PS_TEXTCOLOUR(float red, float green, float blue, Status& status) {
  colour_command(red, green, blue, "tc", "Function TG_PS_TEXTCOLOUR V0.2", status);
}

void TG_PS_MARKERCOLOUR(float red, float green, float blue, Status& status) {
  colour_command(red, green, blue, "mc", "Function TG_PS_MARKERCOLOUR V0.1", status);
}

void TG_PS_TEXTFONT(std::int32_t font, Status& status) {
  if (!st_enter(status, "Function TG_PS_TEXTFONT V0.1")) return;
  // Reuses the size set by the last TG_PS_TEXTHEIGHT; before any such call it is 0.
  write(command({tg_ps_state().font_size, font}, "tf"), status);
}

void TG_PS_TEXTHEIGHT(float height, Status& status) {
  constexpr std::string_view position = "Function TG_PS_TEXTHEIGHT V0.3";
  if (!st_enter(status, position)) return;
  // NaN fails the first test and is refused.
  if (!(height > 0.0f) || height > 1.0f) return fail(status, ST_REAL_RANGE_DIM1, position);
  // Example: height 0.02 with s 7871 gives 157.42, which rounds to 157. A height of 0.00005 rounds
  // to 0, which takes the warning branch.
  const std::int32_t size = round_int(height * static_cast<float>(tg_ps_state().s));
  if (size <= 0) {
    IO_WRITE("WARNING: Attempt to set zero or negative height text characters", status);
    return fail(status, ST_OTHER, position);
  }
  tg_ps_state().font_size = size;
  // The font comes from the core's text attributes, not from this driver's state.
  write(command({size, tg_text_attributes().font}, "tf"), status);
}

void TG_PS_TEXTALIGNMENT(std::int32_t horizontal, std::int32_t vertical, Status& status) {
  if (!st_enter(status, "Function TG_PS_TEXTALIGNMENT V0.2")) return;
  write(command({horizontal, vertical}, "ta"), status);
}

void TG_PS_TEXTANGLE(float degrees, Status& status) {
  if (!st_enter(status, "Function TG_PS_TEXTANGLE V0.1")) return;
  write(command({round_int(degrees)}, "td"), status);
}

void TG_PS_MARKERTYPE(std::int32_t type, Status& status) {
  constexpr std::string_view position = "Function TG_PS_MARKERTYPE V0.1";
  if (!st_enter(status, position)) return;
  if (type < 1 || type > 5) return fail(status, ST_REAL_RANGE_DIM1, position);
  write(command({type}, "mt"), status);
}

void TG_PS_MARKERSCALE(float scale, Status& status) {
  if (!st_enter(status, "Function TG_PS_MARKERSCALE V0.1")) return;
  // Example: scale 1 with s 7871 gives trunc(52.47) = 52.
  write(command({trunc_int(scale * static_cast<float>(tg_ps_state().s) / 150.0f)}, "ms"), status);
}

void TG_PS_PL(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status) {
  constexpr std::string_view position = "Function TG_PS_PL V0.4";
  if (!st_enter(status, position)) return;
  if (n < 2) return fail(status, ST_INT_RANGE_DIM1, position);
  if (!points_fit(n, x, y)) return fail(status, ST_EXTERNAL_LIMIT_DIM1, position);
  constexpr float same = 1.0e-4f;  // world units
  // A two-point line whose y values are within SAME is horizontal: its length, its left x, then y.
  // Example: page x 400 and 100 give "300 100 y hl". This test comes first, so two nearly equal
  // points become an hl.
  if (n == 2 && std::fabs(y[0] - y[1]) < same) {
    const std::int32_t x1 = page_x(x[0]);
    const std::int32_t x2 = page_x(x[1]);
    return write(command({std::abs(x1 - x2), std::min(x1, x2), page_y(y[0])}, "hl"), status);
  }
  if (n == 2 && std::fabs(x[0] - x[1]) < same) {
    const std::int32_t y1 = page_y(y[0]);
    const std::int32_t y2 = page_y(y[1]);
    return write(command({std::abs(y1 - y2), page_x(x[0]), std::min(y1, y2)}, "vl"), status);
  }
  const auto last = static_cast<std::size_t>(n - 1);
  // A closed line of up to 200 points drops the repeated last point and writes points n-2 down to
  // 0, followed by the count n-1 and "cl".
  if (n <= 200 && std::fabs(x[last] - x[0]) < same && std::fabs(y[last] - y[0]) < same) {
    PointRecords records(status);
    for (std::size_t i = last; i-- > 0;) records.add(x[i], y[i]);
    return records.finish(n - 1, "cl");
  }
  // Groups of at most 200 points, each beginning at the last point of the one before.
  for (std::int32_t first = 0; first < n - 1; first += 199) {
    const std::int32_t end = std::min(first + 199, n - 1);
    PointRecords records(status);
    for (std::int32_t i = end; i >= first; --i)
      records.add(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
    records.finish(end - first + 1, "pl");
  }
}

void TG_PS_PM(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status) {
  constexpr std::string_view position = "Function TG_PS_PM V0.2";
  if (!st_enter(status, position)) return;
  if (n < 1) return fail(status, ST_INT_RANGE_DIM1, position);
  if (!points_fit(n, x, y)) return fail(status, ST_EXTERNAL_LIMIT_DIM1, position);
  // Markers need no shared point, so the groups do not overlap. Example: n 450 gives 0 to 199, 200
  // to 399, then 400 to 449.
  for (std::int32_t first = 0; first < n; first += 200) {
    const std::int32_t end = std::min(first + 199, n - 1);
    PointRecords records(status);
    for (std::int32_t i = end; i >= first; --i)
      records.add(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
    records.finish(end - first + 1, "pm");
  }
}

void TG_PS_FA(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status) {
  constexpr std::string_view position = "Function TG_PS_FA V0.1";
  if (!st_enter(status, position)) return;
  if (n < 3) return fail(status, ST_INT_RANGE_DIM1, position);
  if (!points_fit(n, x, y)) return fail(status, ST_EXTERNAL_LIMIT_DIM1, position);
  // All N points go into one command, in forward order, with no grouping.
  PointRecords records(status);
  for (std::int32_t i = 0; i < n; ++i) records.add(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
  records.finish(n, "fa");
}

void TG_PS_TEXT(float x, float y, std::string_view text, Status& status) {
  if (!st_enter(status, "Function TG_PS_TEXT V0.2")) return;
  const auto length = static_cast<std::size_t>(SLEN(text));
  // Empty text writes nothing at all, neither the string nor the "tx" command.
  if (length == 0) return;
  // A PostScript string: parentheses and backslashes escaped, continued on the
  // next record after a backslash when the record reaches 77 characters.
  std::string record = "(";
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '(' || c == ')' || c == '\\') record += '\\';
    record += c;
    // The escape and its character are both added before this test, so an escaped pair is never
    // split. The trailing backslash makes PostScript ignore the line break inside the string.
    if (record.size() >= 77) {
      record += '\\';
      write(record, status);
      record.clear();
    }
  }
  record += ')';
  write(record, status);
  write(command({page_x(x), page_y(y)}, "tx"), status);
}

void TG_PS_WCA(Status& status) {
  if (!st_enter(status, "Function TG_PS_WCA V0.1")) return;
  for (const std::string& record : cell_array_block(tg_ps_state().colour)) write(record, status);
  // Set only when the status is good, so a failed write leads to the procedures being written
  // again before the next cell array. Once set, clears use "cr".
  if (status == STATUS_GOOD) tg_ps_state().functions = true;
}

void TG_PS_CA(float x1, float y1, float x2, float y2, std::int32_t xdim, std::int32_t ydim, std::int32_t xstrelm,
              std::int32_t ystrelm, std::int32_t xnumelm, std::int32_t ynumelm, std::span<const std::int32_t> array,
              Status& status) {
  constexpr std::string_view position = "Subroutine TG_PS_CA V0.9";
  if (!st_enter(status, position)) return;
  const TgCellRegion region{x1, y1, x2, y2, xdim, ydim, xstrelm, ystrelm, xnumelm, ynumelm};
  if (!cell_region_ok(region, array.size(), false, 0, position, "Subrountie TG_PS_CA V0.9", status)) return;

  const Blocks b = blocks_of(xnumelm, ynumelm);
  cell_array_head(b, x1, y1, x2, y2, "%6d%6d%6d%6d%5d%5d ca", status);
  HexRecords pixels(status);
  // The sum is kept in 64 bits, so a block of 32-bit elements cannot overflow it.
  const std::int64_t count = static_cast<std::int64_t>(b.xbin) * b.ybin;
  for (std::int32_t j = 0; j < b.ny; ++j) {
    for (std::int32_t i = 0; i < b.nx; ++i) {
      std::int64_t sum = 0;
      for (std::int32_t bj = 0; bj < b.ybin; ++bj) {
        // The row offset follows the caller's layout, with the first index fastest: (row - 1) *
        // XDIM.
        const std::size_t row = static_cast<std::size_t>(ystrelm - 1 + j * b.ybin + bj) * static_cast<std::size_t>(xdim);
        for (std::int32_t bi = 0; bi < b.xbin; ++bi)
          sum += array[row + static_cast<std::size_t>(xstrelm - 1 + i * b.xbin + bi)];
      }
      // The mean, rounded half away from zero.
      const std::int64_t mean = sum >= 0 ? (2 * sum + count) / (2 * count) : -((-2 * sum + count) / (2 * count));
      // The rounded mean is used as a colour index and is reduced to its low byte by pixel_value.
      pixels.add(pixel_value(static_cast<std::int32_t>(mean)));
    }
  }
  pixels.flush();
}

void TG_PS_RMCA(bool masking, float x1, float y1, float x2, float y2, std::int32_t xdim, std::int32_t ydim,
                std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xnumelm, std::int32_t ynumelm,
                std::span<const float> data, std::span<const std::uint8_t> mask, float min, float max,
                std::int32_t masked_index, Status& status) {
  constexpr std::string_view position = "Subroutine TG_PS_RMCA V0.3";
  if (!st_enter(status, position)) return;
  const TgCellRegion region{x1, y1, x2, y2, xdim, ydim, xstrelm, ystrelm, xnumelm, ynumelm};
  if (!cell_region_ok(region, data.size(), masking, mask.size(), position, position, status)) return;

  const Blocks b = blocks_of(xnumelm, ynumelm);
  cell_array_head(b, x1, y1, x2, y2, "%5d%5d%5d%5d%5d%5d ca", status);
  const std::int32_t first = tg_colour_state().first_image;
  const std::int32_t last = tg_colour_state().last_image;
  float range = max - min;
  // A range below 1e-36, including zero and negative ranges, is treated as 1.
  if (range < 1.0e-36f) range = 1.0f;
  // Example: an image range of 16 to 255 gives 240 levels; with min 0 and max 1, the scale is 240.
  const float scale = static_cast<float>(last - first + 1) / range;

  HexRecords pixels(status);
  const double count = static_cast<double>(b.xbin) * b.ybin;
  for (std::int32_t j = 0; j < b.ny; ++j) {
    for (std::int32_t i = 0; i < b.nx; ++i) {
      double sum = 0.0;
      // One masked element marks the whole block, and the pixel takes MASKED_INDEX.
      bool masked = false;
      for (std::int32_t bj = 0; bj < b.ybin; ++bj) {
        const std::size_t row = static_cast<std::size_t>(ystrelm - 1 + j * b.ybin + bj) * static_cast<std::size_t>(xdim);
        for (std::int32_t bi = 0; bi < b.xbin; ++bi) {
          const std::size_t at = row + static_cast<std::size_t>(xstrelm - 1 + i * b.xbin + bi);
          sum += data[at];
          // The mask is read only when MASKING is true, so it may be empty otherwise.
          masked = masked || (masking && mask[at] != 0);
        }
      }
      std::int32_t index = masked_index;
      if (!masked) {
        const auto mean = static_cast<float>(sum / count);
        // Continuing the scale example: a mean of 0.5 gives k 120 and index 136; a mean of 1 gives
        // 256, which is clamped to 255.
        const double k = std::round(static_cast<double>((mean - min) * scale));
        // Limited before the conversion; a mean that is not a number shows as FIRST.
        index = std::isnan(k) ? first : static_cast<std::int32_t>(std::clamp(first + k, double(first), double(last)));
      }
      pixels.add(pixel_value(index));
    }
  }
  pixels.flush();
}

}  // namespace zef
