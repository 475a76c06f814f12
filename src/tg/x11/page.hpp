// The page: the window driver's drawing surface, an RGB image in memory with
// one pixel per window pixel. Every primitive is drawn here, never straight
// into a window; the window shows a copy of the page (window.hpp) and the
// off-screen workstation writes it as a PNG file.
//
// Pixel contract. Column x grows to the right and row y downwards from the
// top-left pixel (0, 0). Nothing is anti-aliased: every pixel is either left
// alone or set to the drawing colour (or inverted, for an inverting pen), so
// a test can check exact pixels.
// - Lines of one pixel width light the pixels that a Bresenham walk from the
//   first point visits, except the end point of each segment (a segment that
//   starts where the previous one ended draws that shared point once). Dashed
//   patterns count pixels along the walk and carry over from one segment to
//   the next.
// - Wider lines are stroked with round caps and joins, so that a horizontal
//   line through row y covers rows y - width/2 .. y + (width-1)/2 (integer
//   halves); dash lengths grow with the width.
// - A filled polygon lights the pixels whose centres lie inside the polygon
//   drawn through the pixel corners (even-odd rule): a rectangle from (x0, y0)
//   to (x1, y1) fills columns x0 .. x1-1 and rows y0 .. y1-1, as a polygon
//   filled without an outline on a window does.
// - Text is placed by its reference point in pixel corner coordinates: for a
//   left, baseline-aligned text the first glyph's origin is the top-left corner
//   of pixel (x, y), so glyph bodies end on row y-1 and descenders start on row y.
// - The clip rectangle (columns x0 .. x1-1, rows y0 .. y1-1) bounds every
//   primitive, images included.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace zef::tg_x11 {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

struct PixelPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// Columns x0 .. x1-1, rows y0 .. y1-1.
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

enum class Dash { solid, dashed, dotted, dash_dot };

struct Pen {
  Rgb colour = 0;
  bool invert = false;  // inverts the pixels it covers instead of painting them
  int width = 1;        // whole pixels, at least 1
  Dash dash = Dash::solid;
};

enum class TextFont { proportional, fixed_pitch };
enum class HAlign { left, centre, right };
enum class VAlign { baseline, top, bottom };

struct TextStyle {
  TextFont font = TextFont::proportional;
  int cell_height = 11;  // ascent + descent in pixels
  double angle = 0.0;    // radians, counter-clockwise on the screen
  Rgb colour = 0;
};

class Page {
 public:
  // A white page; throws std::bad_alloc when the image cannot be had.
  Page(int width, int height);
  ~Page();
  Page(const Page& other);
  Page& operator=(const Page&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // The pixel at (x, y) as 0xRRGGBB; x and y must lie on the page.
  Rgb pixel(int x, int y) const;
  // Clip rectangle for everything drawn after it; none = the whole page.
  void set_clip(std::optional<PixelRect> clip);
  // The clip rectangle cut to the page: where drawing can change pixels.
  PixelRect drawable() const { return bounds_; }

  void fill(Rgb colour);
  void set_pixel(PixelPoint p, Rgb colour, bool invert);
  void polyline(std::span<const PixelPoint> points, const Pen& pen);
  // A circle of the given radius through (cx, cy - radius), one pixel wide.
  void circle(PixelPoint centre, int radius, Rgb colour, bool invert);
  void fill_polygon(std::span<const PixelPoint> points, Rgb colour, bool invert);
  // Inverts or paints the rectangle's pixels (clipped).
  void fill_rect(PixelRect rect, Rgb colour, bool invert);

  // Inverts every pixel (within the clip) where MASK, a page of the same
  // size, is not white: overlapping shapes drawn on the mask invert once.
  void invert_where(const Page& mask);

  // Draws TEXT (bytes in ISO 8859-1, up to a NUL byte if any) at the
  // reference point; RAISED moves the text that many pixels towards its own
  // top (along its rotated up direction). False with a reason when cairo
  // could not draw it.
  bool text(PixelPoint at, std::string_view text, const TextStyle& style, HAlign h, VAlign v, int raised,
            std::string& reason);
  // Advance width of TEXT in pixels, and the line height (ascent + descent)
  // of the style's font in whole pixels.
  static double text_advance(std::string_view text, const TextStyle& style);
  static int text_line_height(const TextStyle& style);
  // False (with a reason) when a font file of this style could not be loaded;
  // text is then drawn with a substitute font.
  static bool font_available(TextFont font, std::string& reason);

  // Copies WIDTH x HEIGHT pixels, given row by row from the top (0x00RRGGBB),
  // to the rectangle whose top-left pixel is (left, top).
  void image(int left, int top, int width, int height, std::span<const std::uint32_t> pixels);

  // Writes the page as an 8-bit RGB PNG file; false with a reason on failure.
  bool write_png(const std::string& path, std::string& reason) const;

  // Counts the drawing calls made on the page: a window shows the page again
  // only when this changed (or the window was exposed).
  std::uint64_t version() const { return version_; }

  // For the window: the page as a cairo image surface (RGB24).
  cairo_surface_t* surface() const { return surface_; }

 private:
  bool clipped_out(int x, int y) const;
  void thin_polyline(std::span<const PixelPoint> points, const Pen& pen);
  void wide_polyline(std::span<const PixelPoint> points, const Pen& pen);
  void put(int x, int y, Rgb colour, bool invert);
  std::uint32_t* pixels();
  const std::uint32_t* pixels() const;

  int width_;
  int height_;
  cairo_surface_t* surface_ = nullptr;
  PixelRect bounds_;  // the clip rectangle cut to the page
  std::uint64_t version_ = 0;
};

}  // namespace zef::tg_x11
