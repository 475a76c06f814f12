/*
 * Holds a page as a cairo RGB24 image surface and draws on it in two ways. Single-pixel work
 * (rectangles, thin lines, circles, images, inversion) writes the pixel buffer directly through
 * put between a surface flush and mark_dirty; wide lines, polygons and text go through a Context
 * clipped to bounds_. Each drawing method increments version_, so a holder of a copy can compare
 * versions to tell whether the copy is behind. Coordinates far off the page are first cut,
 * segments by Liang-Barsky and polygons by Sutherland-Hodgman, so pixel walks stay short and cairo
 * gets values inside its fixed-point range. The two text fonts are loaded once per process by
 * Fonts and sized so that a line's height equals the style's cell height.
 */
#include "tg/x11/page.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#ifndef ZEF_TG_FONT_DIR
// The font folder can be set when building; this is the default.
#define ZEF_TG_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace zef::tg_x11 {
namespace {

// Dash patterns of one-pixel lines, in pixels on, off, on, off, ...
std::span<const int> dash_pattern(Dash dash) {
  // These lengths are used as they stand for one-pixel lines; wide_polyline multiplies them by the
  // pen width.
  static constexpr std::array<int, 2> dashed{18, 6};
  static constexpr std::array<int, 2> dotted{3, 3};
  static constexpr std::array<int, 4> dash_dot{9, 6, 3, 6};
  switch (dash) {
    case Dash::dashed: return dashed;
    case Dash::dotted: return dotted;
    case Dash::dash_dot: return dash_dot;
    case Dash::solid: break;
  }
  // Solid lines get an empty pattern, which both line paths treat as drawing without gaps.
  return {};
}

// Coordinates handed to cairo stay well inside its 24.8 fixed-point range.
constexpr double kCairoLimit = 1 << 21;

// Cuts the segment a-b to the rectangle [lo, hi]^2 (Liang-Barsky); false when
// nothing of it is inside.
bool cut_segment(double& ax, double& ay, double& bx, double& by, double lo_x, double lo_y, double hi_x,
                 double hi_y) {
  // Each of the four box sides gives p and q. Where p<0 the segment enters, raising t0; where p>0
  // it leaves, lowering t1; where p==0 it runs parallel and is rejected if it lies outside (q<0).
  // For a=(-10,5), b=(10,5) and box [0,20], t0 becomes 0.5, t1 stays 1, and a moves to (0,5).
  double t0 = 0.0, t1 = 1.0;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - lo_x, hi_x - ax, ay - lo_y, hi_y - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  // The new start is held aside because the end is computed from the original ax and ay.
  const double nax = ax + t0 * dx, nay = ay + t0 * dy;
  bx = ax + t1 * dx;
  by = ay + t1 * dy;
  ax = nax;
  ay = nay;
  return true;
}

// Sutherland-Hodgman cut of a polygon to the square [-limit, limit]^2.
std::vector<std::array<double, 2>> cut_polygon(std::vector<std::array<double, 2>> poly, double limit) {
  // Edges in order keep x <= limit, x >= -limit, y <= limit and y >= -limit. A vertex inside is
  // kept, and an edge crossing the line adds its crossing point. The division is never by zero,
  // since a_in != b_in means the two coordinates differ.
  for (int edge = 0; edge < 4; ++edge) {
    const int axis = edge / 2;
    const double sign = edge % 2 == 0 ? 1.0 : -1.0;  // keep sign * v[axis] <= limit
    std::vector<std::array<double, 2>> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      const bool a_in = sign * a[axis] <= limit;
      const bool b_in = sign * b[axis] <= limit;
      if (a_in) out.push_back(a);
      if (a_in != b_in) {
        const double t = (sign * limit - a[axis]) / (b[axis] - a[axis]);
        out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
      }
    }
    poly = std::move(out);
    // Once every vertex is cut away, the other edges have nothing left to cut.
    if (poly.empty()) break;
  }
  return poly;
}

// An owned cairo context on the page, with anti-aliasing off and the clip set.
class Context {
 public:
  // Anti-aliasing is off so shapes cover whole pixels, and the page's clip rectangle limits every
  // cairo operation made through this context.
  Context(cairo_surface_t* surface, const PixelRect& clip) : cr_(cairo_create(surface)) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr_, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
    cairo_clip(cr_);
  }
  ~Context() { cairo_destroy(cr_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  cairo_t* get() const { return cr_; }

  // With DIFFERENCE against white each channel becomes 255 minus itself, for instance 0x336699
  // becomes 0xCC9966.
  void set_colour(Rgb colour, bool invert) {
    if (invert) {
      // |white - destination| inverts every channel.
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr_, 1.0, 1.0, 1.0);
    } else {
      // SOURCE replaces the destination instead of blending with it.
      cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgb(cr_, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                           (colour & 0xFF) / 255.0);
    }
  }

 private:
  cairo_t* cr_;
};

// The two text fonts, loaded once per process from the DejaVu files.
class Fonts {
 public:
  // A function-local static, built on first use; C++ makes that first construction happen once
  // even with several threads.
  static Fonts& get() {
    static Fonts fonts;
    return fonts;
  }

  cairo_font_face_t* face(TextFont font) { return slot(font).face; }
  // False when the fallback face is in use; REASON then says why the file could not be used.
  bool loaded(TextFont font, std::string& reason) {
    reason = slot(font).reason;
    return slot(font).loaded;
  }
  // Ascent + descent per unit of font size.
  double line_height_per_em(TextFont font) { return slot(font).line_per_em; }

 private:
  struct Slot {
    cairo_font_face_t* face = nullptr;
    bool loaded = false;
    std::string reason;
    double line_per_em = 1.0;
  };

  // Slot 0 holds the serif font used for proportional text, slot 1 the monospace font used for
  // fixed_pitch.
  Fonts() {
    const bool have_library = FT_Init_FreeType(&library_) == 0;
    load(slots_[0], have_library, ZEF_TG_FONT_DIR "/DejaVuSerif.ttf", "serif");
    load(slots_[1], have_library, ZEF_TG_FONT_DIR "/DejaVuSansMono.ttf", "monospace");
  }

  // Any font value other than fixed_pitch uses slot 0.
  Slot& slot(TextFont font) { return slots_[font == TextFont::fixed_pitch ? 1 : 0]; }

  void load(Slot& slot, bool have_library, const char* file, const char* substitute) {
    FT_Face ft_face = nullptr;
    if (!have_library) {
      slot.reason = "the FreeType library could not be started";
    } else if (FT_New_Face(library_, file, 0, &ft_face) != 0) {
      slot.reason = std::string("cannot read the font file ") + file;
    } else {
      // The FreeType face is attached to the cairo face as user data with a destroy callback, so
      // it is freed when the cairo face is destroyed.
      slot.face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
      static cairo_user_data_key_t key;
      if (cairo_font_face_status(slot.face) == CAIRO_STATUS_SUCCESS &&
          cairo_font_face_set_user_data(slot.face, &key, ft_face, [](void* f) {
            FT_Done_Face(static_cast<FT_Face>(f));
          }) == CAIRO_STATUS_SUCCESS) {
        slot.loaded = true;
      } else {
        // If cairo cannot use or hold the face, both are freed here and the slot falls back below.
        cairo_font_face_destroy(slot.face);
        FT_Done_Face(ft_face);
        slot.reason = std::string("cairo cannot use the font file ") + file;
      }
    }
    if (!slot.loaded) {
      // The fallback is a face chosen by generic family name.
      slot.face = cairo_toy_font_face_create(substitute, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    // Measured once, unhinted, at a large size.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_set_font_face(cr, slot.face);
    cairo_set_font_size(cr, 1000.0);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    // The ratio of line height to font size is kept so that select_font can size a font by line
    // height. If ascent plus descent were 1164 at size 1000, the ratio is 1.164, and a 14-pixel
    // cell asks for size 14/1.164, about 12.03. A zero measure keeps 1.0.
    if (extents.ascent + extents.descent > 0.0) slot.line_per_em = (extents.ascent + extents.descent) / 1000.0;
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
  }

  FT_Library library_ = nullptr;
  std::array<Slot, 2> slots_;
};

// Sets the style's font on CR: a font whose line height is the cell height,
// not anti-aliased, with whole-pixel metrics.
void select_font(cairo_t* cr, const TextStyle& style) {
  // Hinted, whole-pixel metrics keep text positions and line heights on pixel boundaries. Cell
  // heights below 1 are treated as 1.
  Fonts& fonts = Fonts::get();
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_font_face(cr, fonts.face(style.font));
  cairo_set_font_size(cr, std::max(1, style.cell_height) / fonts.line_height_per_em(style.font));
}

// Text bytes are ISO 8859-1; cairo takes UTF-8. The text ends at a NUL byte.
std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each byte from 0x80 up becomes two UTF-8 bytes; 0xE9 gives 0xC3 0xA9.
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) break;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

// A context for measuring text, on a scratch surface.
struct Measure {
  // Measurement uses its own 1x1 surface, so no page is touched and text_advance and
  // text_line_height need no Page.
  Measure() : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), cr(cairo_create(surface)) {}
  ~Measure() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  cairo_surface_t* surface;
  cairo_t* cr;
};

}  // namespace

// Sizes below 1 are raised to 1; the clip starts as the whole page and the surface starts white. A
// surface that cairo cannot make is freed and turned into std::bad_alloc.
Page::Page(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)), bounds_{0, 0, width_, height_} {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    throw std::bad_alloc();
  }
  fill(0xFFFFFF);
}

// Delegates to make a same-size white page, then copies the other page's bytes directly. Both have
// the same format and width, so their strides match. Flushing first and marking dirty after keep
// cairo consistent with direct writes. The clip is copied along with the pixels.
Page::Page(const Page& other) : Page(other.width_, other.height_) {
  cairo_surface_flush(other.surface_);
  cairo_surface_flush(surface_);
  const auto bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) *
                     static_cast<std::size_t>(height_);
  std::memcpy(cairo_image_surface_get_data(surface_), cairo_image_surface_get_data(other.surface_), bytes);
  cairo_surface_mark_dirty(surface_);
  bounds_ = other.bounds_;
}

Page::~Page() { cairo_surface_destroy(surface_); }

// In RGB24 each pixel is 32 bits with the top byte unused, which is why reads and writes mask with
// 0xFFFFFF.
std::uint32_t* Page::pixels() {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_));
}
const std::uint32_t* Page::pixels() const {
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_));
}

// There is no range check here: x and y must be on the page, as the spyglass ensures before it
// calls.
Rgb Page::pixel(int x, int y) const {
  cairo_surface_flush(surface_);
  // The stride is in bytes; dividing by 4 gives pixels per row.
  const int stride = cairo_image_surface_get_stride(surface_) / 4;
  return pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)] &
         0xFFFFFFu;
}

// Corners may come in either order and are clamped to the page; none means the whole page. On a
// 100 by 100 page, {30, 40, 10, -5} becomes x 10 to 30 and y 0 to 40.
void Page::set_clip(std::optional<PixelRect> clip) {
  PixelRect r{0, 0, width_, height_};
  if (clip) {
    r.x0 = std::clamp(std::min(clip->x0, clip->x1), 0, width_);
    r.x1 = std::clamp(std::max(clip->x0, clip->x1), 0, width_);
    r.y0 = std::clamp(std::min(clip->y0, clip->y1), 0, height_);
    r.y1 = std::clamp(std::max(clip->y0, clip->y1), 0, height_);
  }
  bounds_ = r;
}

// The clip rectangle is half-open: x1 and y1 are just outside it.
bool Page::clipped_out(int x, int y) const { return x < bounds_.x0 || x >= bounds_.x1 || y < bounds_.y0 || y >= bounds_.y1; }

// Every direct write goes through here and honours the clip. Inversion XORs the colour bits.
// Callers flush the surface before calling and mark it dirty after.
void Page::put(int x, int y, Rgb colour, bool invert) {
  if (clipped_out(x, y)) return;
  const int stride = cairo_image_surface_get_stride(surface_) / 4;
  std::uint32_t& p =
      pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)];
  p = invert ? (p ^ 0xFFFFFFu) & 0xFFFFFFu : colour & 0xFFFFFFu;
}

void Page::fill(Rgb colour) {
  fill_rect({0, 0, width_, height_}, colour, false);
}

// The rectangle is half-open and intersected with the clip; an empty intersection leaves the loops
// with nothing to do.
void Page::fill_rect(PixelRect rect, Rgb colour, bool invert) {
  ++version_;
  const int x0 = std::max(rect.x0, bounds_.x0), x1 = std::min(rect.x1, bounds_.x1);
  const int y0 = std::max(rect.y0, bounds_.y0), y1 = std::min(rect.y1, bounds_.y1);
  cairo_surface_flush(surface_);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) put(x, y, colour, invert);
  }
  cairo_surface_mark_dirty(surface_);
}

// Inverts each pixel where the mask is not white, over the overlap of the two sizes. Each pixel is
// inverted at most once however many mask shapes cover it.
void Page::invert_where(const Page& mask) {
  ++version_;
  const int w = std::min(width_, mask.width_), h = std::min(height_, mask.height_);
  cairo_surface_flush(surface_);
  cairo_surface_flush(mask.surface_);
  const auto mask_stride = static_cast<std::size_t>(cairo_image_surface_get_stride(mask.surface_)) / 4;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = mask.pixels() + static_cast<std::size_t>(y) * mask_stride;
    for (int x = 0; x < w; ++x) {
      if ((row[x] & 0xFFFFFFu) != 0xFFFFFFu) put(x, y, 0, true);
    }
  }
  cairo_surface_mark_dirty(surface_);
}

void Page::set_pixel(PixelPoint p, Rgb colour, bool invert) {
  ++version_;
  cairo_surface_flush(surface_);
  put(p.x, p.y, colour, invert);
  cairo_surface_mark_dirty(surface_);
}

// Fewer than two points draw nothing, though the version still increases. Pens up to one pixel
// wide take the pixel walk; wider ones go through cairo.
void Page::polyline(std::span<const PixelPoint> points, const Pen& pen) {
  ++version_;
  if (points.size() < 2) return;
  if (pen.width <= 1) {
    thin_polyline(points, pen);
  } else {
    wide_polyline(points, pen);
  }
}

// Bresenham walk over each segment from its start up to, but not including, its end, which the
// next segment starts on. The polyline's last point is therefore not drawn. The dash state
// persists across segments, so the pattern runs on through the vertices.
void Page::thin_polyline(std::span<const PixelPoint> points, const Pen& pen) {
  const std::span<const int> pattern = dash_pattern(pen.dash);
  std::size_t dash_index = 0;
  int dash_left = pattern.empty() ? 0 : pattern[0];
  auto plot = [&](std::int64_t x, std::int64_t y) {
    bool on = true;
    if (!pattern.empty()) {
      on = dash_index % 2 == 0;
      // Each walked pixel counts down the dash, even one outside the clip. With dotted {3,3},
      // pixels 0 to 2 are drawn and 3 to 5 skipped.
      if (--dash_left == 0) {
        dash_index = (dash_index + 1) % pattern.size();
        dash_left = pattern[dash_index];
      }
    }
    if (on && x >= bounds_.x0 && x < bounds_.x1 && y >= bounds_.y0 && y < bounds_.y1) {
      put(static_cast<int>(x), static_cast<int>(y), pen.colour, pen.invert);
    }
  };

  // Segments much longer than the page are first cut to it, so that the walk
  // stays short; the pixels on the page move by at most one.
  const double margin = 2.0;
  // On a 500 by 707 page a segment longer than 4828 pixels along either axis is cut first.
  const std::int64_t long_segment = 4 * (static_cast<std::int64_t>(width_) + height_);

  cairo_surface_flush(surface_);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    std::int64_t x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
    bool draw_end = false;
    if (std::max(std::llabs(x1 - x0), std::llabs(y1 - y0)) > long_segment) {
      double ax = static_cast<double>(x0), ay = static_cast<double>(y0);
      double bx = static_cast<double>(x1), by = static_cast<double>(y1);
      // The cut is to the page plus a 2-pixel margin; a segment entirely outside is skipped, and
      // rounding the cut ends to whole pixels moves the walked pixels by at most one.
      if (!cut_segment(ax, ay, bx, by, -margin, -margin, width_ + margin, height_ + margin)) continue;
      x0 = std::llround(ax);
      y0 = std::llround(ay);
      // When the cut moved the end, the new end is plotted too; when the end is unchanged it is
      // left out, as for any segment.
      draw_end = std::llround(bx) != x1 || std::llround(by) != y1;
      x1 = std::llround(bx);
      y1 = std::llround(by);
    }
    // dy is kept negative so that a single error term err = dx + dy steers steps in both axes in
    // every octant. 64-bit values let differences between coordinates of up to plus or minus 2^30
    // be held without overflow.
    const std::int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx + dy;
    std::int64_t x = x0, y = y0;
    while (x != x1 || y != y1) {
      plot(x, y);
      const std::int64_t e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
    if (draw_end) plot(x1, y1);
  }
  cairo_surface_mark_dirty(surface_);
}

void Page::wide_polyline(std::span<const PixelPoint> points, const Pen& pen) {
  Context ctx(surface_, bounds_);
  cairo_t* cr = ctx.get();
  ctx.set_colour(pen.colour, pen.invert);
  const double w = pen.width;
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const std::span<const int> pattern = dash_pattern(pen.dash);
  if (!pattern.empty()) {
    std::array<double, 4> dashes{};
    // Dash lengths scale with the pen, so a dashed pen 3 pixels wide gives 54 on and 18 off.
    for (std::size_t i = 0; i < pattern.size(); ++i) dashes[i] = pattern[i] * w;
    cairo_set_dash(cr, dashes.data(), static_cast<int>(pattern.size()), 0.0);
  }
  // Beyond 2^21 cairo's fixed point cannot hold a coordinate, so such polylines are drawn as
  // separately cut segments. Each segment then starts its own subpath, giving round caps instead
  // of joins at its vertices.
  const bool far = std::any_of(points.begin(), points.end(), [](const PixelPoint& p) {
    return std::abs(static_cast<double>(p.x)) > kCairoLimit || std::abs(static_cast<double>(p.y)) > kCairoLimit;
  });
  // Odd widths are centred on pixel centres, even widths on pixel corners,
  // so that a horizontal or vertical line covers exactly WIDTH rows or
  // columns: rows y - width/2 .. y + (width-1)/2.
  const double c = pen.width % 2 == 1 ? 0.5 : 0.0;
  if (!far) {
    cairo_move_to(cr, points[0].x + c, points[0].y + c);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x + c, points[i].y + c);
  } else {
    // Far points: each segment cut to the page on its own.
    const double m = w + 2.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      double ax = points[i].x + c, ay = points[i].y + c;
      double bx = points[i + 1].x + c, by = points[i + 1].y + c;
      if (!cut_segment(ax, ay, bx, by, -m, -m, width_ + m, height_ + m)) continue;
      cairo_move_to(cr, ax, ay);
      cairo_line_to(cr, bx, by);
    }
  }
  cairo_stroke(cr);
}

void Page::circle(PixelPoint centre, int radius, Rgb colour, bool invert) {
  ++version_;
  std::vector<PixelPoint> ring;
  // A radius of 0 or less draws the centre pixel alone.
  if (radius <= 0) {
    ring.push_back(centre);
  } else {
    // Midpoint circle; each octant point mirrored eight ways.
    int x = radius, y = 0, err = 1 - radius;
    while (x >= y) {
      for (const PixelPoint p : {PixelPoint{x, y}, PixelPoint{y, x}, PixelPoint{-y, x}, PixelPoint{-x, y},
                                 PixelPoint{-x, -y}, PixelPoint{-y, -x}, PixelPoint{y, -x}, PixelPoint{x, -y}}) {
        ring.push_back({centre.x + p.x, centre.y + p.y});
      }
      ++y;
      // The midpoint error picks, for each new y, whether x stays or steps inward.
      if (err < 0) {
        err += 2 * y + 1;
      } else {
        --x;
        err += 2 * (y - x) + 1;
      }
    }
  }
  // Each pixel once, so that an inverting pen does not undo itself.
  std::sort(ring.begin(), ring.end(), [](const PixelPoint& a, const PixelPoint& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  // Points on the octant borders appear more than once; duplicates are removed after sorting.
  ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
  cairo_surface_flush(surface_);
  for (const PixelPoint& p : ring) put(p.x, p.y, colour, invert);
  cairo_surface_mark_dirty(surface_);
}

void Page::fill_polygon(std::span<const PixelPoint> points, Rgb colour, bool invert) {
  ++version_;
  // Fewer than three points, or fewer than three left after cutting, draw nothing. The even-odd
  // rule leaves overlapping parts of a self-crossing outline unfilled in alternation.
  if (points.size() < 3) return;
  std::vector<std::array<double, 2>> poly;
  poly.reserve(points.size());
  for (const PixelPoint& p : points) poly.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
  const bool far = std::any_of(poly.begin(), poly.end(), [](const auto& v) {
    return std::abs(v[0]) > kCairoLimit || std::abs(v[1]) > kCairoLimit;
  });
  // Only the coordinate range is cut here; the Context's clip still limits painting to the page's
  // clip rectangle.
  if (far) poly = cut_polygon(std::move(poly), kCairoLimit);
  if (poly.size() < 3) return;
  Context ctx(surface_, bounds_);
  cairo_t* cr = ctx.get();
  ctx.set_colour(colour, invert);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_move_to(cr, poly[0][0], poly[0][1]);
  for (std::size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr, poly[i][0], poly[i][1]);
  cairo_close_path(cr);
  cairo_fill(cr);
}

bool Page::text(PixelPoint at, std::string_view text, const TextStyle& style, HAlign h, VAlign v, int raised,
                std::string& reason) {
  ++version_;
  const std::string utf8 = latin1_to_utf8(text);
  // Empty text, or text starting with a NUL byte, draws nothing and succeeds.
  if (utf8.empty()) return true;
  Context ctx(surface_, bounds_);
  cairo_t* cr = ctx.get();
  ctx.set_colour(style.colour, false);
  // The colour is set with SOURCE first; OVER then paints the glyphs onto the page rather than
  // replacing it.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  select_font(cr, style);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, utf8.c_str(), &extents);

  // Offsets in the text's own frame (x along the baseline, y towards the
  // text's bottom), in whole pixels as a window's text output places them.
  double dx = 0.0, dy = 0.0;
  // Centring shifts by floor(advance/2), so an advance of 41 gives -20; right alignment shifts by
  // the rounded advance. Top alignment moves the baseline down by the ascent, bottom alignment up
  // by the descent, and RAISED lifts it further.
  if (h == HAlign::centre) dx = -std::floor(extents.x_advance / 2.0);
  if (h == HAlign::right) dx = -std::round(extents.x_advance);
  if (v == VAlign::top) dy = std::round(font.ascent);
  if (v == VAlign::bottom) dy = -std::round(font.descent);
  dy -= raised;

  // Translating then rotating makes dx and dy lie along the text's own baseline. The page's y axis
  // points down, so the angle is negated to turn positive angles counter-clockwise on screen.
  cairo_translate(cr, at.x, at.y);
  cairo_rotate(cr, -style.angle);
  cairo_move_to(cr, dx, dy);
  cairo_show_text(cr, utf8.c_str());
  // On failure REASON gets cairo's status text and the call returns false.
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) return true;
  reason = cairo_status_to_string(cairo_status(cr));
  return false;
}

// The width in pixels of the text at angle 0; empty text gives 0.
double Page::text_advance(std::string_view text, const TextStyle& style) {
  const std::string utf8 = latin1_to_utf8(text);
  if (utf8.empty()) return 0.0;
  Measure m;
  TextStyle flat = style;
  flat.angle = 0.0;
  select_font(m.cr, flat);
  cairo_text_extents_t extents;
  cairo_text_extents(m.cr, utf8.c_str(), &extents);
  return extents.x_advance;
}

int Page::text_line_height(const TextStyle& style) {
  Measure m;
  TextStyle flat = style;
  flat.angle = 0.0;
  select_font(m.cr, flat);
  cairo_font_extents_t font;
  cairo_font_extents(m.cr, &font);
  // Rounded ascent plus descent of the font as select_font sizes it; hinting can make it differ a
  // little from cell_height.
  return static_cast<int>(std::lround(font.ascent + font.descent));
}

bool Page::font_available(TextFont font, std::string& reason) { return Fonts::get().loaded(font, reason); }

// SOURCE holds width*height pixels row after row and must hold at least that many. Only the part
// inside the clip is copied; each row's start index is taken from the unclipped rectangle. With
// left -5, width 20 and the clip from x 0, a row's copy starts at (y-top)*20 + 5.
void Page::image(int left, int top, int width, int height, std::span<const std::uint32_t> source) {
  ++version_;
  if (width <= 0 || height <= 0) return;
  const std::int64_t x0 = std::max<std::int64_t>(left, bounds_.x0);
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(left) + width, bounds_.x1);
  const std::int64_t y0 = std::max<std::int64_t>(top, bounds_.y0);
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(top) + height, bounds_.y1);
  if (x0 >= x1 || y0 >= y1) return;
  cairo_surface_flush(surface_);
  const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) / 4;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::size_t from = static_cast<std::size_t>((y - top) * width + (x0 - left));
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), x1 - x0,
                pixels() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x0));
  }
  cairo_surface_mark_dirty(surface_);
}

bool Page::write_png(const std::string& path, std::string& reason) const {
  // Flushing first makes pending cairo drawing part of the written file; on failure REASON gets
  // cairo's status text.
  cairo_surface_flush(surface_);
  const cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
  if (status == CAIRO_STATUS_SUCCESS) return true;
  reason = cairo_status_to_string(status);
  return false;
}

}  // namespace zef::tg_x11
