// Opening and closing the graphics system, its command-line options, the
// landscape layout, updates, and the PostScript file of -PS.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "io/messages.hpp"
#include "io/outputs.hpp"
#include "io/platform.hpp"
#include "io/stop.hpp"
#include "io/tokens.hpp"
#include "io/units.hpp"
#include "tg/ps/tg_ps.hpp"
#include "tg/tg.hpp"
#ifdef ZEF_GS_WITH_X11
#include "tg/x11/x11_adapter.hpp"
#include "tg/x11/x11_driver.hpp"
#endif

namespace zef {
namespace {

using gs_internal::fail;
using gs_internal::state;

// Unit the PostScript file is opened on: open_postscript writes it as workstation 2, and
// GS_CLOSE_PS and gs_abandon_postscript close it through the same number, so all three must agree.
constexpr int PS_UNIT = 17;
// Written once at the end of each completed PostScript file: directly by GS_CLOSE_PS for an
// in-place output, otherwise by finish_postscript_file after the unit is closed.
constexpr std::string_view END_OF_FILE_LINE = "% End of PostScript file";

// The device type of the last window opened in this run (none before the first).
std::int32_t g_window_device_type = 0;
// The file written for -PS while it is open, and whether one may be written.
OutputFile g_ps_output;
// Set by gs_permit_postscript_file; while false, GS_OPEN_GRAPHICS does not open the file even when
// -PS named one.
bool g_ps_permitted = true;

// A prefix longer than the text yields a shorter substr, so the comparison is simply false.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The number after -COLOURS or -COL, held to 16 .. 256.
void colour_number(std::string_view rest, GsOption& option) {
  Status status = STATUS_GOOD;
  std::array<std::string, 1> tokens;
  bool all = false;
  int count = 0;
  IO_TOKENS(rest, 1, all, count, tokens, status);
  int value = 0;
  bool valid = false;
  if (count == 1) IO_TOKTI(tokens[0], valid, value, status);
  // The number is read from the upper-cased text after the option's name. A missing or unreadable
  // number leaves value at 0, which the clamp raises to 16, but number_ok is then false and
  // GS_MSET_OPTIONS only warns. A readable 300 becomes 256 and a readable 8 becomes 16, both with
  // number_ok true.
  option.number_ok = valid && status == STATUS_GOOD;
  option.number = std::clamp(value, 16, 256);
}

// -PNG or -PS, alone (the value follows) or as -PNG=value.
bool named_value(std::string_view argument, std::string_view upper, std::string_view name, GsOption& option) {
  if (upper == name) {
    option.value_follows = true;
    return true;
  }
  // The test uses the upper-cased text so -png matches, but the value is cut from the original
  // ARGUMENT so a name keeps its case; name.size() + 1 skips the name and the equals sign, so
  // "-ps=Out.ps" gives "Out.ps" and "-PS=" gives an empty value, which GS_MSET_OPTIONS warns
  // about.
  if (starts_with(upper, std::string(name) + "=")) {
    option.value = std::string(argument.substr(name.size() + 1));
    return true;
  }
  return false;
}

// Opens the PostScript file of -PS on its unit, under its temporary name, as
// workstation 2.
void open_postscript(Status& status) {
  GsState& s = state();
  // The OutputFile fixes the name actually written (write_name); GS_CLOSE_PS later commits or
  // abandons the output through this same record.
  g_ps_output = io_output_file(s.ps_file);
  int return_status = 0;
  IO_OPEN_ASCIIFILE(false, "WRITE", PS_UNIT, g_ps_output.write_name, return_status, status);
  if (status != STATUS_GOOD) return;
  // STATUS carries a failure of the call itself, return_status the failure to open the file; only
  // the latter writes the message and fails with ST_OPEN_FAILED.
  if (return_status != 0) {
    IO_WRITE("ERROR: Cannot open the PostScript file " + g_ps_output.write_name, status);
    return fail(status, ST_OPEN_FAILED, "Subroutine GS_OPEN_GRAPHICS V0.1");
  }
  io_output_begin(g_ps_output);
  // Marked open before workstation 2 is opened, so GS_UPDATE and GS_CLOSE_PS treat it as present
  // from here on.
  s.ps_file_open = true;
  // Device type 22 for window formats 1 and 3, 21 for any other, the same split of formats that
  // gives the window 12 or 11.
  TG_OPEN_WK(2, PS_UNIT, s.window_format == 1 || s.window_format == 3 ? 22 : 21, status);
  TG_ACTIVATE_WK(2, status);
}

// The last record of the file, when it only starts an empty page or ends the
// prologue, makes way for the end line; otherwise the end line is added. The
// trailer of the page comments follows the end line.
bool finish_postscript_file(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "r+b");
  if (file == nullptr) return false;
  // When seeking or telling fails, size is -1 and ok stays false, so nothing is written and false
  // is returned.
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0;
  long start = size;
  std::string last;
  if (ok && size > 0) {
    // Only the last 512 bytes are examined: a last record longer than that has no newline before
    // it in the buffer and, unless the buffer is the whole file, leaves last empty, so the end
    // line is appended.
    const long tail = std::min<long>(size, 512);
    std::string buffer(static_cast<std::size_t>(tail), '\0');
    ok = std::fseek(file, size - tail, SEEK_SET) == 0 &&
         std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size();
    if (ok && buffer.back() == '\n') {
      // Searching from before the final newline finds the newline that ends the previous record:
      // for a buffer "A\nB\n", previous is 1, begin is 2 and last is "B".
      const std::size_t previous = buffer.find_last_of('\n', buffer.size() - 2);
      const std::size_t begin = previous == std::string::npos ? 0 : previous + 1;
      // Without an earlier newline the record is known to start at the buffer's start only when
      // the buffer is the whole file.
      if (previous != std::string::npos || tail == size) {
        last = buffer.substr(begin, buffer.size() - 1 - begin);
        start = size - tail + static_cast<long>(begin);
      }
    }
  }
  const bool empty_page = last == "0.1 0.1 scale" || last.ends_with(" 0 translate 90 rotate") ||
                          last == "% End of prologue";
  // Any other last record is kept and the end line is written after it.
  if (!empty_page) start = size;
  ok = ok && std::fseek(file, start, SEEK_SET) == 0;
  std::string line = std::string(END_OF_FILE_LINE) + "\n";
  for (const std::string& record : tg_ps_trailer_records()) line += record + "\n";
  ok = ok && std::fwrite(line.data(), 1, line.size(), file) == line.size();
  // fclose stands first in the expression so the file is closed even when an earlier step already
  // failed.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) return false;
  std::error_code ec;
  // Truncation matters when the end line overwrote a record: any of its bytes beyond the new text
  // would remain. For a 1000-byte file whose last record "0.1 0.1 scale" starts at 986, the file
  // ends at 986 plus the length of the end line and trailer records.
  std::filesystem::resize_file(name, static_cast<std::uintmax_t>(start) + line.size(), ec);
  return !ec;
}

#ifdef ZEF_GS_WITH_X11
// The window's X server went away during the run: the run ends as a failed
// run does, with the status report, exit code 2, its partial files removed
// and the earlier outputs kept.
void window_lost() {
  Status status = STATUS_GOOD;
  // The failure is recorded for module TG before ST_OUT writes the report, then the run stops with
  // the failed-run exit code.
  st_fail(status, ST_MOD_TG, ST_OTHER, "Subroutine TG_X11_UPDATE V0.7 (the connection to the X server)");
  ST_OUT(status);
  io_stop_with(ZEF_EXIT_RUN_FAILED, {});
}
#endif

}  // namespace

GsOption gs_match_option(std::string_view argument) {
  GsOption option;
  const std::string upper = IO_UPPER(argument);
  static constexpr std::array<std::string_view, 6> landscape = {"LANDSCAPE", "+LANDSCAPE", "-LANDSCAPE",
                                                                "LAND",      "+LAND",      "-LAND"};
  if (std::find(landscape.begin(), landscape.end(), upper) != landscape.end()) {
    option.kind = GsOptionKind::landscape;
  } else if (starts_with(upper, "-COLOURS") || starts_with(upper, "+COLOURS")) {
    option.kind = GsOptionKind::colours;
    // 8 is the length of "-COLOURS", 4 below that of "-COL"; an argument matching no branch keeps
    // the default kind none.
    colour_number(std::string_view(upper).substr(8), option);
  } else if (starts_with(upper, "-COL") || starts_with(upper, "+COL")) {
    option.kind = GsOptionKind::colours;
    colour_number(std::string_view(upper).substr(4), option);
  } else if (starts_with(upper, "-DFORM") || starts_with(upper, "+DFORM")) {
    option.kind = GsOptionKind::dform;
  } else if (starts_with(upper, "-DMENU") || starts_with(upper, "+DMENU")) {
    option.kind = GsOptionKind::dmenu;
  } else if (named_value(argument, upper, "-PNG", option)) {
    option.kind = GsOptionKind::png;
  } else if (named_value(argument, upper, "-PS", option)) {
    option.kind = GsOptionKind::postscript;
  }
  return option;
}

void GS_OPEN_GRAPHICS(Status& status) {
  constexpr std::string_view position = "Subroutine GS_OPEN_GRAPHICS V0.1";
  if (!st_enter(status, position)) return;
  // The PostScript driver is registered before GS_OPEN_NOTERM, whose TG_OPEN opens the graphics
  // system.
  tg_set_postscript_driver(tg_ps_make_driver());
  GS_OPEN_NOTERM(status);
  if (status != STATUS_GOOD) return;
  GsState& s = state();
#ifdef ZEF_GS_WITH_X11
  tg_x11_set_png_folder(s.png_folder);
  tg_x11_on_connection_lost(window_lost);
  tg_x11_install();
#else
  // Only a message is written; STATUS is not failed and the opening continues.
  IO_WRITE("ERROR: This zef_darez was built without the X11 window driver: it can draw no window and no PNG pages",
           status);
#endif

  // A window format other than 0 to 3 leaves the device type of the previous window.
  if (s.window_format == 0 || s.window_format == 2) g_window_device_type = 11;
  else if (s.window_format == 1 || s.window_format == 3) g_window_device_type = 12;
  // The colour indices are set before workstation 1 opens; after GS_OPEN_NOTERM they are 108 and
  // 210, or twice the -COLOURS number.
  TG_SET_COLOURINDICES(s.colour_indices[0], s.colour_indices[1], status);
  TG_OPEN_WK(1, 0, g_window_device_type, status);
  TG_ACTIVATE_WK(1, status);
  GS_DEF_LUTCHOICE(status);
  GS_DEF_COLOURS(status);
  float width = 0.0f;
  TG_INQ_TEXTWIDTH(10, "iiii..MMWW", width, status);
  s.sample_text_width = width;
  // The PostScript workstation is opened last, after the window and its colours, and only when -PS
  // gave a name and files are permitted.
  if (!s.ps_file.empty() && g_ps_permitted) open_postscript(status);
}

void GS_OPEN_NOTERM(Status& status) {
  if (!st_enter(status, "Subroutine GS_OPEN_NOTERM V0.1")) return;
  // The default indices are set before GS_MSET_OPTIONS so that -COLOURS can replace them.
  state().colour_indices = {108, 210};
  // GS_DEF_GRAPHICS must come before the options: it resets the window format to 0 and clears the
  // PNG folder and PostScript name that the options then set.
  GS_DEF_GRAPHICS(status);
  GS_MSET_OPTIONS(status);
  TG_OPEN(0, status);
}

void GS_DEF_GRAPHICS(Status& status) {
  if (!st_enter(status, "Subroutine GS_DEF_GRAPHICS V0.1")) return;
  // GS_DEF_ATTRIBUTES keeps these fields from the old record, so the assignments below are what
  // return them to their start values; the order of the two steps matters.
  GS_DEF_ATTRIBUTES(status);
  GsState& s = state();
  s.window_format = 0;
  s.input_region = {0.0f, 0.0f, 0.7071f, 0.15f};
  s.message_position = {0.0f, 0.0f, 0.7071f, 1.0f};
  s.progress_region = {0.0f, 0.0f, 0.7071f, 0.29f};
  s.ps_file_open = false;
  s.ps_allowed = true;
  s.scale_mode = 0;
  s.scale_min = 0.0f;
  s.scale_max = 1.0f;
  s.pixel_limits = {600, 200};
  s.mask_colour = 3;
  s.document_forms = false;
  s.document_menus = false;
  s.png_folder.clear();
  s.ps_file.clear();
}

void GS_MSET_OPTIONS(Status& status) {
  if (!st_enter(status, "Subroutine GS_MSET_OPTIONS V0.1")) return;
  constexpr int MAX_ARGS = 20;
  std::array<std::string, MAX_ARGS> args;
  int num_args = 0;
  IO_GETARGS(MAX_ARGS, num_args, args, status);
  // IO_GETARGS may count more arguments than the 20 stored; only stored ones are read, and index 0
  // is skipped.
  const int stored = std::min(num_args, MAX_ARGS);
  GsState& s = state();
  bool landscape = false;
  for (int i = 1; i < stored; ++i) {
    GsOption option = gs_match_option(args[static_cast<std::size_t>(i)]);
    if (option.value_follows) {
      // The next argument is taken as the value unless it is missing, empty or starts with '-',
      // and ++i then consumes it; so "-PS -LAND" leaves the value empty, warns, and still handles
      // -LAND.
      const bool has_value = i + 1 < stored && !args[static_cast<std::size_t>(i + 1)].empty() &&
                             args[static_cast<std::size_t>(i + 1)].front() != '-';
      if (has_value) option.value = args[static_cast<std::size_t>(++i)];
    }
    switch (option.kind) {
      case GsOptionKind::landscape:
        landscape = true;
        break;
      case GsOptionKind::colours:
        if (!option.number_ok) {
          IO_WRITE("WARNING: Bad command line option", status);
        } else {
          // Both colour indices get the same number.
          s.colour_indices = {option.number, option.number};
        }
        break;
      case GsOptionKind::dform:
        s.document_forms = true;
        break;
      case GsOptionKind::dmenu:
        s.document_menus = true;
        break;
      case GsOptionKind::png:
      case GsOptionKind::postscript: {
        const bool png = option.kind == GsOptionKind::png;
        if (option.value.empty()) {
          IO_WRITE(std::string("WARNING: Bad command line option: ") + (png ? "-PNG needs a folder" : "-PS needs a file name") +
                       " after it",
                   status);
        } else {
          (png ? s.png_folder : s.ps_file) = option.value;
        }
        break;
      }
      case GsOptionKind::none:
        break;
    }
  }
  // Landscape is applied once, after every argument, so its place on the command line does not
  // matter.
  if (landscape) GS_MSET_LANDSCAPE(status);
}

void GS_MSET_LANDSCAPE(Status& status) {
  if (!st_enter(status, "Subroutine GS_MSET_LANDSCAPE V0.1")) return;
  GsState& s = state();
  s.window_format = 1;
  GS_SET_GPP(0.1f, 0.1f, 0.9f, 0.6071f, status);
  bool drawn = false;
  bool frame = false;
  float xmin = 0.0f, ymin = 0.0f, xmax = 0.0f, ymax = 0.0f;
  // The key's drawn and frame flags are read first so that only its position changes.
  GS_INQ_KEY(drawn, xmin, ymin, xmax, ymax, frame, status);
  GS_SET_KEY(drawn, 0.7071f, 0.1f, 0.9f, 0.6071f, frame, status);
  s.message_position = {0.0f, 0.0f, 1.0f, 0.7071f};
  s.input_region = {0.0f, 0.0f, 1.0f, 0.1f};
}

void GS_INQ_WINDOWFORMAT(std::int32_t& format, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_WINDOWFORMAT V0.1")) return;
  format = state().window_format;
}

void GS_SET_WINDOWFORMAT(std::int32_t format, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_WINDOWFORMAT V0.1")) return;
  state().window_format = format;
}

void GS_INQ_PSFILE(bool& open, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_PSFILE V0.1")) return;
  open = state().ps_file_open;
}

void GS_SET_PSFILE(bool open, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_PSFILE V0.1")) return;
  state().ps_file_open = open;
}

void GS_UPDATE(Status& status) {
  if (!st_enter(status, "Subroutine GS_UPDATE V0.1")) return;
  TG_UPDATE(1, 0, status);
  if (state().ps_file_open) TG_UPDATE(2, 0, status);
}

void GS_CLOSE_PS(Status& status) {
  constexpr std::string_view position = "Subroutine GS_CLOSE_PS V0.1";
  if (!st_enter(status, position)) return;
  GsState& s = state();
  // Returns at once when no file is open, so a second call does nothing.
  if (!s.ps_file_open) return;
  TG_CLOSE_WK(2, status);
  // Cleared before finishing, so a failure below does not leave the file counted as open.
  s.ps_file_open = false;
  // A device or a FIFO is written in place and cannot be read back: its end
  // line follows the last page before the file is closed.
  if (g_ps_output.in_place) {
    // An in-place output cannot be read back, so the end line and trailer records are written
    // through the unit before it is closed.
    IO_WRITE_FILE(PS_UNIT, END_OF_FILE_LINE, status);
    for (const std::string& record : tg_ps_trailer_records()) IO_WRITE_FILE(PS_UNIT, record, status);
  }
  const bool closed = io_close_unit(PS_UNIT);
  // finish_postscript_file runs only after the unit closed and only for outputs that are not in
  // place.
  const bool finished = closed && (g_ps_output.in_place || finish_postscript_file(g_ps_output.write_name));
  // error stays 0 when finishing failed, so !finished alone decides that case.
  int error = finished ? io_output_commit(g_ps_output) : 0;
  if (!finished || error != 0) {
    io_output_abandon(g_ps_output);
    IO_WRITE("ERROR: Cannot complete the PostScript file " + g_ps_output.name, status);
    fail(status, ST_WRITE_FAILED, position);
  }
}

void GS_CLOSE_GRAPHICS(Status& status) {
  constexpr std::string_view position = "Subroutine GS_CLOSE_GRAPHICS V0.1";
  if (!st_enter(status, position)) return;
#ifdef ZEF_GS_WITH_X11
  // Pages that could not be written: the run did not write all it was asked
  // to. The complete PostScript file is put in place all the same.
  const std::vector<std::string> missing = tg_x11_failed_pages();
#endif
  // The missing pages are gathered before the window workstation is closed.
  TG_CLOSE_WK(1, status);
  GS_CLOSE_PS(status);
  TG_CLOSE(status);
#ifdef ZEF_GS_WITH_X11
  // Reported only when the closing steps left STATUS good, after the PostScript file has been
  // committed.
  if (!missing.empty() && status == STATUS_GOOD) {
    std::string names;
    for (const std::string& name : missing) names += " " + name;
    IO_WRITE("ERROR: " + std::to_string(missing.size()) + (missing.size() == 1 ? " picture" : " pictures") +
                 " could not be written into " + state().png_folder + ":" + names,
             status);
    fail(status, ST_WRITE_FAILED, position);
  }
#endif
}

void gs_set_page_name(std::string_view name) {
#ifdef ZEF_GS_WITH_X11
  // A page name is passed on only while a PNG folder is set.
  if (!tg_x11_png_folder().empty()) tg_x11_set_png_name(name);
#else
  (void)name;
#endif
}

void gs_permit_postscript_file(bool permitted) { g_ps_permitted = permitted; }

void gs_abandon_postscript() {
  GsState& s = state();
  // Closes the unit without an end line and abandons the output, so the file is never committed.
  if (!s.ps_file_open) return;
  s.ps_file_open = false;
  io_close_unit(PS_UNIT);
  io_output_abandon(g_ps_output);
}

}  // namespace zef
