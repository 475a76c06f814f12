// The library's state, opening and closing, and the workstation table.
#include <cstdio>
#include <string>

#include "io/messages.hpp"
#include "tg/core.hpp"
#include "tg/tg.hpp"

namespace zef {
namespace tg_core {

// A single state object, built on first use and shared by every TG_ routine and by the read-only
// accessors below.
State& state() {
  static State the_state;
  return the_state;
}

bool library_open(std::string_view name) {
  // When the library is closed, only a message is written and the status is left untouched;
  // callers simply return.
  if (state().system.open) return true;
  io_write_always("ERROR: Tesk Graphics system is not open (" + std::string(name) + ")");
  return false;
}

}  // namespace tg_core

using tg_core::fail;
using tg_core::state;

const TgSystemState& tg_system_state() { return state().system; }
const TgTransformState& tg_transform_state() { return state().transform; }
const TgColourState& tg_colour_state() { return state().colours; }
const TgTextAttributes& tg_text_attributes() { return state().text; }

const TgWorkstation* tg_find_workstation(std::int32_t id) {
  const TgSystemState& system = state().system;
  // Only entries 0 to entry_count-1 are searched, because the table is kept without holes.
  for (int e = 0; e < system.entry_count; ++e) {
    const TgWorkstation& ws = system.table[static_cast<std::size_t>(e)];
    if (ws.id == id) return &ws;
  }
  return nullptr;
}

namespace {

// Index of the entry in use with identifier ID, or -1.
int entry_of(std::int32_t id) {
  const TgSystemState& system = state().system;
  for (int e = 0; e < system.entry_count; ++e)
    if (system.table[static_cast<std::size_t>(e)].id == id) return e;
  return -1;
}

// The count tells TG_CLOSE_WK whether the workstation being closed is the last one drawing into
// the shared device.
int entries_of_class(std::int32_t device_class) {
  const TgSystemState& system = state().system;
  int n = 0;
  for (int e = 0; e < system.entry_count; ++e)
    if (system.table[static_cast<std::size_t>(e)].device_class == device_class) ++n;
  return n;
}

void warn(std::string_view text) { io_write_always(text); }

// Opens the window device. False (after the warning and status 132001) when
// there is no window driver or it could not open the window.
bool open_window_device(std::int32_t device_type, Status& status) {
  tg_core::State& s = state();
  // Device type 11 opens a portrait window of 500 x 707 pixels (format 1); type 12 opens a
  // landscape window of 707 x 500.
  const std::int32_t format = device_type == 11 ? 1 : 2;
  const std::int32_t width = format == 1 ? 500 : 707;
  const std::int32_t height = format == 1 ? 707 : 500;
  TgWindowDriver* driver = tg_window_driver();
  // The error starts at 1, so a missing driver takes the same failure path as a driver that could
  // not create the window.
  std::int32_t error = 1;
  if (driver != nullptr)
    driver->open(format, s.colours.colour_indices[0], s.colours.colour_indices[1], width, height, error);
  if (error != 0) {
    warn("WARNING: X-11 workstation not opened successfully (TG_OPEN_WK)");
    fail(status, ST_MOD_TG + ST_WINDOW_NOT_OPENED, "Subroutine TG_X11_OPEN V0.7 ");
    return false;
  }
  s.window_format = format;
  s.window_shadow = {};
  // The driver's ranges overwrite the defaults before TG_DEF_COLOURS runs and before the table is
  // handed over through colour_map.
  driver->colour_range(s.colours.first_device, s.colours.last_device, s.colours.first_image,
                       s.colours.last_image);
  TG_DEF_COLOURS(status);
  // Errors of the first colour map and transform are not examined: the window exists.
  driver->colour_map(s.colours.first_device, s.colours.last_device, s.colours.table, s.colours.first_image,
                     s.colours.last_image, error);
  // This is the first transform, which the driver contract requires right after open and before
  // any drawing.
  driver->transform(s.transform.data_window, s.transform.viewport, error);
  return true;
}

bool open_postscript_device(std::int32_t connection, std::int32_t device_type, Status& status) {
  tg_core::State& s = state();
  TgPostScriptDriver* driver = tg_postscript_driver();
  if (driver == nullptr) {
    warn("WARNING: PostScript workstation not opened: no PostScript driver is installed (TG_OPEN_WK)");
    fail(status, ST_MOD_TG + ST_BAD_STATE, "Subroutine TG_OPEN_WK V0.1");
    return false;
  }
  // Types 21 and 22 are colour, 23 and 24 are grey; 22 and 24 are landscape. Type 23, for example,
  // gives grey portrait output.
  const std::int32_t landscape = (device_type == 22 || device_type == 24) ? 1 : 0;
  const bool colour = device_type == 21 || device_type == 22;
  driver->open(connection, 0, landscape, colour, status);
  // The transform is sent even when open set a bad status, because a driver following the status
  // convention returns at once in that case.
  driver->transform(s.transform.data_window, s.transform.viewport, status);
  // On failure postscript_devices stays 0 and no table entry is added, so a later TG_OPEN_WK tries
  // the device again.
  if (status != STATUS_GOOD) return false;
  s.postscript_format = landscape == 1 ? 2 : 1;
  s.postscript_shadow = {};
  return true;
}

}  // namespace

void TG_OPEN(std::int32_t reserved, Status& status) {
  constexpr std::string_view position = "Subroutine TG_OPEN V0.1";
  if (!st_enter(status, position)) return;
  if (reserved != 0) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  tg_core::State& s = state();
  // Replacing the whole system state empties the workstation table and sets both device counts to
  // 0. No driver's close is called.
  s.system = TgSystemState{};
  s.system.open = true;
  const TgRect page{0.0f, 0.0f, 0.7071f, 1.0f};
  s.transform = TgTransformState{page, page, page};
  s.unity_on = false;
  // Everything is reset: entries outside the fixed and image colours start black again.
  s.colours.table = TgColourTable{};
  // These are the same defaults as TgColourState's, restored because a window driver's
  // colour_range may have overwritten them.
  s.colours.first_device = 41;
  s.colours.last_device = 250;
  s.colours.first_image = 49;
  s.colours.last_image = 250;
  s.colours.log_zscaling = false;
  s.colours.colour_indices = {108, 240};
  // The default colours are laid down only after the table and the ranges are reset.
  TG_DEF_COLOURS(status);
  s.text.font = 1;
  s.window_shadow = {};
  s.postscript_shadow = {};
}

void TG_CLOSE(Status& status) {
  if (!st_enter(status, "Subroutine TG_CLOSE V0.1")) return;
  // Only the flag is cleared; workstations and drivers stay as they are. Routines that call
  // library_open refuse to work until TG_OPEN runs again, and TG_OPEN resets everything.
  if (!state().system.open) warn("WARNING: Tesk Graphics system is already closed ! (TG_CLOSE)");
  state().system.open = false;
}

void TG_OPEN_WK(std::int32_t id, std::int32_t connection, std::int32_t device_type, Status& status) {
  constexpr std::string_view position = "Subroutine TG_OPEN_WK V0.1";
  if (!st_enter(status, position)) return;
  if (id <= 0) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  tg_core::State& s = state();
  // A closed library gets only a warning here, and the status stays good.
  if (!s.system.open) return warn("WARNING: Tesk Graphics system is not open (TG_OPEN_WK)");
  const int existing = entry_of(id);
  // An identifier already in the table is refused with a warning only, so it never gets a second
  // entry.
  if (existing >= 0 && s.system.table[static_cast<std::size_t>(existing)].state != TG_WK_CLOSED)
    return warn("WARNING: Workstation already open (TG_OPEN_WK)");
  if (s.system.entry_count >= TG_MAX_WORKSTATIONS) {
    warn("WARNING: Maximum number of workstations are already open (TG_OPEN_WK)");
    return fail(status, ST_MOD_TG + ST_NO_FREE_WORKSTATION, position);
  }

  std::int32_t device_class = 0;
  if (device_type == 11 || device_type == 12) device_class = TG_CLASS_WINDOW;
  else if (device_type >= 21 && device_type <= 24) device_class = TG_CLASS_POSTSCRIPT;
  else return warn("WARNING: Unknown graphics device type (TG_OPEN_WK)");

  // One device of each class: a further workstation of the class draws into it.
  std::int32_t format = 1;
  if (device_class == TG_CLASS_WINDOW) {
    // A second workstation of a class shares the open device. The driver is not opened again, and
    // the page extent follows the first workstation's format; for example, type 12 opened after
    // type 11 gets a portrait page.
    if (s.system.window_devices > 0) {
      warn("WARNING: Maximum number of X-11 workstations are already open (TG_OPEN_WK)");
    } else {
      if (!open_window_device(device_type, status)) return;
      s.system.window_devices = 1;
    }
    format = s.window_format;
  } else {
    if (s.system.postscript_devices > 0) {
      warn("WARNING: Maximum number of PostScript workstations are already open (TG_OPEN_WK)");
    } else {
      if (!open_postscript_device(connection, device_type, status)) return;
      s.system.postscript_devices = 1;
    }
    format = s.postscript_format;
  }

  // The new entry is appended at entry_count, which keeps the table without holes.
  TgWorkstation& ws = s.system.table[static_cast<std::size_t>(s.system.entry_count)];
  ws.id = id;
  ws.connection = connection;
  ws.device_type = device_type;
  ws.device_class = device_class;
  ws.state = TG_WK_OPEN;
  // Format 1 gives a portrait page of 0.707107 x 1.0, and format 2 a landscape page of 1.0 x
  // 0.707107.
  ws.page_xmax = format == 1 ? TG_PAGE_SHORT_SIDE : 1.0f;
  ws.page_ymax = format == 1 ? 1.0f : TG_PAGE_SHORT_SIDE;
  ++s.system.entry_count;
}

void TG_ACTIVATE_WK(std::int32_t id, Status& status) {
  constexpr std::string_view position = "Subroutine TG_ACTIVATE_WK V0.1";
  if (!st_enter(status, position)) return;
  if (id <= 0) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  const int e = entry_of(id);
  if (e < 0) return warn("ERROR: Workstation ID is unknown (TG_ACTIVATE_WK)");
  TgWorkstation& ws = state().system.table[static_cast<std::size_t>(e)];
  // Only an open workstation becomes active. Routines that dispatch with Reach::active, such as
  // TG_CLIP and TG_CLEAR, reach only active workstations.
  if (ws.state == TG_WK_OPEN) ws.state = TG_WK_ACTIVE;
  else if (ws.state == TG_WK_ACTIVE) warn("WARNING: Workstation is already active (TG_ACTIVATE_WK)");
  else warn("ERROR: Workstation is not open (TG_ACTIVATE_WK)");
}

void TG_CLOSE_WK(std::int32_t id, Status& status) {
  constexpr std::string_view position = "Subroutine TG_CLOSE_WK V0.1";
  if (!st_enter(status, position)) return;
  if (id <= 0) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  const int e = entry_of(id);
  if (e < 0) return warn("ERROR: Workstation ID is unknown (TG_CLOSE_WK)");
  TgSystemState& system = state().system;
  const std::int32_t device_class = system.table[static_cast<std::size_t>(e)].device_class;

  // The device goes with the last workstation that draws into it. The
  // PostScript file itself is finished by its owner.
  const bool last_of_class = entries_of_class(device_class) == 1;
  if (device_class == TG_CLASS_WINDOW && last_of_class) {
    system.window_devices = 0;
    if (TgWindowDriver* driver = tg_window_driver()) driver->close();
  } else if (device_class == TG_CLASS_POSTSCRIPT && last_of_class) {
    // A PostScript driver has no close entry. Clearing the count lets the next PostScript
    // TG_OPEN_WK open the device again.
    system.postscript_devices = 0;
  }

  // Later entries shift down by one and the freed last slot is reset. Example: with entries 3, 5,
  // 7, closing 5 leaves 3, 7, and slot 2 is zeroed.
  for (int k = e; k + 1 < system.entry_count; ++k)
    system.table[static_cast<std::size_t>(k)] = system.table[static_cast<std::size_t>(k + 1)];
  --system.entry_count;
  system.table[static_cast<std::size_t>(system.entry_count)] = TgWorkstation{};
}

void TG_UPDATE(std::int32_t id, std::int32_t /*unused*/, Status& status) {
  if (!st_enter(status, "Subroutine TG_UPDATE V0.1")) return;
  // There is no library-open or state check here, so an entry that is open but not active is
  // updated too.
  const TgWorkstation* ws = tg_find_workstation(id);
  if (ws == nullptr) return warn("ERROR: Workstation ID is unknown (TG_UPDATE)");
  if (ws->device_class == TG_CLASS_WINDOW) {
    if (TgWindowDriver* driver = tg_window_driver()) driver->update();
  } else if (TgPostScriptDriver* driver = tg_postscript_driver()) {
    driver->update(status);
  }
}

void TG_CLEAR(Status& status) {
  constexpr std::string_view position = "Subroutine TG_CLEAR V0.1";
  if (!st_enter(status, position)) return;
  // A driver fault during clearing is reported with the ST_OTHER code, not with the array code
  // that the transform routines use.
  tg_core::dispatch(
      tg_core::Reach::active, ST_MOD_TG + ST_OTHER, position,
      [](TgWindowDriver& d, std::int32_t& error) { d.clear(error); },
      [](TgPostScriptDriver& d, Status& s) { d.clear(s); }, status);
}

}  // namespace zef
