// Recording drivers for the core's tests: every call is appended to one shared
// log as a line of text (name and arguments), so that call order, arguments and
// the routing to the two device classes can be compared whole. An entry can be
// told to fail: the window driver then returns the chosen error code, the
// PostScript driver sets the chosen status.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tg/tg_driver.hpp"

namespace zef::test {

// Uses "%g", so values print with up to six significant digits and no trailing zeros. For example,
// 10.0f logs as "10", 0.5f as "0.5" and 0.707107f as "0.707107", which keeps expected log lines
// short.
inline std::string format_float(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

inline std::string format_rect(const TgRect& r) {
  return format_float(r.xmin) + " " + format_float(r.ymin) + " " + format_float(r.xmax) + " " +
         format_float(r.ymax);
}

// Writes the point count, a colon, then " x,y" for each point; for example, x {1, 2} and y {3, 4}
// give "2: 1,3 2,4". The count and the loop both come from x alone, so y must hold at least as
// many values.
inline std::string format_points(std::span<const float> x, std::span<const float> y) {
  std::string s = std::to_string(x.size()) + ":";
  for (std::size_t i = 0; i < x.size(); ++i) {
    s += ' ';
    s += format_float(x[i]);
    s += ',';
    s += format_float(y[i]);
  }
  return s;
}

// Example: corners 1,1 and 5,4 of a 3 by 2 array shown whole give "1 1 5 4 3x2 from 1,1 shown
// 3x2". The start elements are logged as passed, counting from 1.
inline std::string format_region(const TgCellRegion& r) {
  return format_float(r.x1) + " " + format_float(r.y1) + " " + format_float(r.x2) + " " + format_float(r.y2) +
         " " + std::to_string(r.xdim) + "x" + std::to_string(r.ydim) + " from " + std::to_string(r.xstrelm) +
         "," + std::to_string(r.ystrelm) + " shown " + std::to_string(r.xnumelm) + "x" +
         std::to_string(r.ynumelm);
}

using CallLog = std::vector<std::string>;

// Each entry with an error out-parameter goes through record, which logs it and then sets the
// error. Close, update, zscaling, colour_range and text_width log directly and report nothing. The
// public fields are the test's controls and observations, and a test may change them between
// calls.
class FakeWindowDriver final : public TgWindowDriver {
 public:
  explicit FakeWindowDriver(CallLog& log) : log_(log) {}

  // Keys are entry names without the "window " prefix, such as "clip". The code is returned on
  // every call to that entry, not only the first.
  std::map<std::string, std::int32_t> errors;  // entry name -> error code to return
  // When either flag is false, the matching polymarker or masked_cell_array returns unsupported
  // before logging. That call then leaves no log line, and its error argument stays as the caller
  // set it.
  bool draws_markers = true;
  bool draws_masked_cell_arrays = true;
  // Handed out in this order through colour_range's out-parameters fd, ld, fi and li.
  std::array<std::int32_t, 4> ranges{1, 255, 9, 255};  // answered by colour_range
  // Rebuilt by each cell_array from the shown sub-region only, row after row, and kept until the
  // next cell_array.
  std::vector<std::int32_t> last_indices;  // the indices of the last cell array, region order
  TgColourTable last_colour_map{};

  void open(std::int32_t format, std::int32_t c1, std::int32_t c2, std::int32_t w, std::int32_t h,
            std::int32_t& error) override {
    record("open", std::to_string(format) + " " + std::to_string(c1) + " " + std::to_string(c2) + " " +
                       std::to_string(w) + " " + std::to_string(h),
           error);
  }
  void close() override { log_.push_back("window close"); }
  void update() override { log_.push_back("window update"); }
  void clear(std::int32_t& error) override { record("clear", "", error); }
  void colour_range(std::int32_t& fd, std::int32_t& ld, std::int32_t& fi, std::int32_t& li) override {
    log_.push_back("window colour_range");
    fd = ranges[0];
    ld = ranges[1];
    fi = ranges[2];
    li = ranges[3];
  }
  void colour_map(std::int32_t first, std::int32_t last, const TgColourTable& table, std::int32_t fi,
                  std::int32_t li, std::int32_t& error) override {
    // The table is stored before the error is chosen, so it is kept even when the entry is told to
    // fail.
    last_colour_map = table;
    record("colour_map", std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(fi) + " " +
                             std::to_string(li),
           error);
  }
  void transform(const TgRect& d, const TgRect& v, std::int32_t& error) override {
    record("transform", format_rect(d) + " | " + format_rect(v), error);
  }
  void clip(bool on, const TgRect& c, std::int32_t& error) override {
    record("clip", std::string(on ? "on " : "off ") + format_rect(c), error);
  }
  void zscaling(bool log_scaling) override {
    log_.push_back(std::string("window zscaling ") + (log_scaling ? "log" : "linear"));
  }
  void line_style(std::int32_t v, std::int32_t& e) override { record("line_style", std::to_string(v), e); }
  void line_width(float v, std::int32_t& e) override { record("line_width", format_float(v), e); }
  void line_colour(std::int32_t v, std::int32_t& e) override { record("line_colour", std::to_string(v), e); }
  void fill_colour(std::int32_t v, std::int32_t& e) override { record("fill_colour", std::to_string(v), e); }
  void text_font(std::int32_t v, std::int32_t& e) override { record("text_font", std::to_string(v), e); }
  void text_colour(std::int32_t v, std::int32_t& e) override { record("text_colour", std::to_string(v), e); }
  void text_height(float v, std::int32_t& e) override { record("text_height", format_float(v), e); }
  void text_alignment(std::int32_t h, std::int32_t v, std::int32_t& e) override {
    record("text_alignment", std::to_string(h) + " " + std::to_string(v), e);
  }
  void text_angle(float v, std::int32_t& e) override { record("text_angle", format_float(v), e); }
  void marker_type(std::int32_t v, std::int32_t& e) override { record("marker_type", std::to_string(v), e); }
  void marker_scale(float v, std::int32_t& e) override { record("marker_scale", format_float(v), e); }
  void marker_colour(std::int32_t v, std::int32_t& e) override { record("marker_colour", std::to_string(v), e); }
  void polyline(std::span<const float> x, std::span<const float> y, std::int32_t& e) override {
    record("polyline", format_points(x, y), e);
  }
  TgDrawn polymarker(std::span<const float> x, std::span<const float> y, std::int32_t& e) override {
    if (!draws_markers) return TgDrawn::unsupported;
    record("polymarker", format_points(x, y), e);
    return TgDrawn::done;
  }
  void fill_area(std::span<const float> x, std::span<const float> y, std::int32_t& e) override {
    record("fill_area", format_points(x, y), e);
  }
  void text(float x, float y, std::string_view t, std::int32_t& e) override {
    // Looks at the character just past the view. When it is not NUL, the log line ends in " NOT
    // TERMINATED", so a test comparing whole lines notices text handed over without a terminator.
    const bool terminated = t.data()[t.size()] == '\0';
    record("text", format_float(x) + " " + format_float(y) + " [" + std::string(t) + "]" +
                       (terminated ? "" : " NOT TERMINATED"),
           e);
  }
  // Element (i, j) of the shown block is read from the full xdim-wide array at (ystrelm - 1 + j) *
  // xdim + xstrelm - 1 + i, with start elements counting from 1. For example, xdim 3 starting at
  // 2,1 with 2 by 2 shown copies elements 1, 2, 4 and 5.
  void cell_array(const TgCellRegion& r, std::span<const std::int32_t> indices, std::int32_t& e) override {
    last_indices.clear();
    for (std::int32_t j = 0; j < r.ynumelm; ++j)
      for (std::int32_t i = 0; i < r.xnumelm; ++i)
        last_indices.push_back(indices[static_cast<std::size_t>((r.ystrelm - 1 + j) * r.xdim + r.xstrelm - 1 + i)]);
    // The indices are copied before record runs, so they are kept even when the entry is told to
    // fail.
    record("cell_array", format_region(r), e);
  }
  // The data and mask spans are neither read nor logged. Only the masking flag, region, range and
  // masked index reach the log.
  TgDrawn masked_cell_array(bool masking, const TgCellRegion& r, std::span<const float>,
                            std::span<const std::uint8_t>, float min, float max, std::int32_t masked,
                            std::int32_t& e) override {
    if (!draws_masked_cell_arrays) return TgDrawn::unsupported;
    record("masked_cell_array", std::string(masking ? "masked " : "unmasked ") + format_region(r) + " range " +
                                    format_float(min) + " " + format_float(max) + " masked " +
                                    std::to_string(masked),
           e);
    return TgDrawn::done;
  }
  // Gives every character a width of 0.01, so "abc" measures 0.03. The call logs the text but has
  // no error to set.
  void text_width(std::string_view t, float& width) override {
    log_.push_back("window text_width [" + std::string(t) + "]");
    width = 0.01f * static_cast<float>(t.size());
  }

 private:
  // The argument text is added only when non-empty, so clear logs just "window clear". The error
  // is overwritten on each call, with 0 when the name is not in errors, so an earlier failure does
  // not carry over into the next call.
  void record(const std::string& name, const std::string& args, std::int32_t& error) {
    log_.push_back("window " + name + (args.empty() ? "" : " " + args));
    const auto it = errors.find(name);
    error = it == errors.end() ? 0 : it->second;
  }
  CallLog& log_;
};

// Mirrors the window fake, but with a Status passed in and out instead of an error code. Record
// neither logs nor fails once the status is no longer good, so after one failure later calls leave
// no trace. Colours arrive as three floats rather than indices, text does not check termination,
// and cell_array keeps no indices.
class FakePostScriptDriver final : public TgPostScriptDriver {
 public:
  explicit FakePostScriptDriver(CallLog& log) : log_(log) {}

  // The status is set on the first call of that name made while the status is good. Later calls
  // are then skipped by record's guard.
  std::map<std::string, Status> failures;  // entry name -> status to set
  bool draws_markers = true;
  bool draws_masked_cell_arrays = true;

  // The colour flag logs as "colour" or "grey".
  void open(std::int32_t unit, std::int32_t region, std::int32_t landscape, bool colour, Status& s) override {
    record("open", std::to_string(unit) + " " + std::to_string(region) + " " + std::to_string(landscape) +
                       (colour ? " colour" : " grey"),
           s);
  }
  void transform(const TgRect& d, const TgRect& v, Status& s) override {
    record("transform", format_rect(d) + " | " + format_rect(v), s);
  }
  void update(Status& s) override { record("update", "", s); }
  void clear(Status& s) override { record("clear", "", s); }
  void clip(bool on, const TgRect& c, Status& s) override {
    record("clip", std::string(on ? "on " : "off ") + format_rect(c), s);
  }
  void line_style(std::int32_t v, Status& s) override { record("line_style", std::to_string(v), s); }
  void line_width(float v, Status& s) override { record("line_width", format_float(v), s); }
  void line_colour(float r, float g, float b, Status& s) override { record("line_colour", rgb(r, g, b), s); }
  void fill_colour(float r, float g, float b, Status& s) override { record("fill_colour", rgb(r, g, b), s); }
  void text_colour(float r, float g, float b, Status& s) override { record("text_colour", rgb(r, g, b), s); }
  void marker_colour(float r, float g, float b, Status& s) override { record("marker_colour", rgb(r, g, b), s); }
  void text_font(std::int32_t v, Status& s) override { record("text_font", std::to_string(v), s); }
  void text_height(float v, Status& s) override { record("text_height", format_float(v), s); }
  void text_alignment(std::int32_t h, std::int32_t v, Status& s) override {
    record("text_alignment", std::to_string(h) + " " + std::to_string(v), s);
  }
  void text_angle(float v, Status& s) override { record("text_angle", format_float(v), s); }
  void marker_type(std::int32_t v, Status& s) override { record("marker_type", std::to_string(v), s); }
  void marker_scale(float v, Status& s) override { record("marker_scale", format_float(v), s); }
  void polyline(std::span<const float> x, std::span<const float> y, Status& s) override {
    record("polyline", format_points(x, y), s);
  }
  TgDrawn polymarker(std::span<const float> x, std::span<const float> y, Status& s) override {
    if (!draws_markers) return TgDrawn::unsupported;
    record("polymarker", format_points(x, y), s);
    return TgDrawn::done;
  }
  void fill_area(std::span<const float> x, std::span<const float> y, Status& s) override {
    record("fill_area", format_points(x, y), s);
  }
  void text(float x, float y, std::string_view t, Status& s) override {
    record("text", format_float(x) + " " + format_float(y) + " [" + std::string(t) + "]", s);
  }
  void cell_array(const TgCellRegion& r, std::span<const std::int32_t>, Status& s) override {
    record("cell_array", format_region(r), s);
  }
  TgDrawn masked_cell_array(bool masking, const TgCellRegion& r, std::span<const float>,
                            std::span<const std::uint8_t>, float min, float max, std::int32_t masked,
                            Status& s) override {
    if (!draws_masked_cell_arrays) return TgDrawn::unsupported;
    record("masked_cell_array", std::string(masking ? "masked " : "unmasked ") + format_region(r) + " range " +
                                    format_float(min) + " " + format_float(max) + " masked " +
                                    std::to_string(masked),
           s);
    return TgDrawn::done;
  }

 private:
  static std::string rgb(float r, float g, float b) {
    return format_float(r) + " " + format_float(g) + " " + format_float(b);
  }
  // Logs before looking up failures, so the failing call itself appears in the log. No further
  // "ps" lines follow until the caller's status is good again. ST_SAVE is called with this fake's
  // name after the status is set.
  void record(const std::string& name, const std::string& args, Status& s) {
    if (s != STATUS_GOOD) return;
    log_.push_back("ps " + name + (args.empty() ? "" : " " + args));
    const auto it = failures.find(name);
    if (it != failures.end()) {
      s = it->second;
      ST_SAVE("Function FAKE_PS V0.1");
    }
  }
  CallLog& log_;
};

}  // namespace zef::test
