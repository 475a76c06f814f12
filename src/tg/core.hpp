// Inside the low-level graphics core: the one state record, the dispatch to
// the drivers of the qualifying workstations, and the core's own versions of
// the optional driver entries. Not for use outside src/tg.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "io/status.hpp"
#include "tg/tg_driver.hpp"
#include "tg/tg_state.hpp"

namespace zef::tg_core {

// The attribute values last handed to the driver of one device class since its
// device was opened; the core draws markers through lines with them when a
// driver has no marker entry, and puts the line attributes back afterwards.
struct AttributeShadow {
  std::optional<std::int32_t> line_style;
  std::optional<float> line_width;
  std::optional<std::int32_t> line_colour;
  std::int32_t marker_type = 5;
  float marker_scale = 1.0f;
  std::optional<std::int32_t> marker_colour;
};

struct State {
  TgSystemState system;
  TgTransformState transform;
  TgColourState colours;
  TgTextAttributes text;
  // The identity transform of TG_UNITYTRANSFORM and what it replaced.
  bool unity_on = false;
  TgRect saved_data_window;
  TgRect saved_viewport;
  // Page format (1 portrait, 2 landscape) of the open device of each class.
  std::int32_t window_format = 1;
  std::int32_t postscript_format = 1;
  AttributeShadow window_shadow;
  AttributeShadow postscript_shadow;
};

State& state();

// Sets STATUS to CODE (module base + kind) and records POSITION.
inline void fail(Status& status, Status code, std::string_view position) {
  status = code;
  ST_SAVE(position);
}

// Writes the line "ERROR: Tesk Graphics system is not open (NAME)" and
// returns false when the library is closed.
bool library_open(std::string_view name);

enum class Reach { open_or_active, active };

// Calls WINDOW_CALL(TgWindowDriver&, std::int32_t& error) for each qualifying
// window workstation and POSTSCRIPT_CALL(TgPostScriptDriver&, Status&) for
// each PostScript one, entries in table order, until the status turns bad. A
// window driver error sets WINDOW_FAULT (a full status value) and records
// POSITION.
template <class WindowCall, class PostScriptCall>
void dispatch(Reach reach, Status window_fault, std::string_view position, WindowCall&& window_call,
              PostScriptCall&& postscript_call, Status& status) {
  const TgSystemState& system = state().system;
  for (int e = 0; e < system.entry_count && status == STATUS_GOOD; ++e) {
    const TgWorkstation& ws = system.table[static_cast<std::size_t>(e)];
    const bool qualifies = reach == Reach::active ? ws.state == TG_WK_ACTIVE : ws.state != TG_WK_CLOSED;
    if (!qualifies) continue;
    if (ws.device_class == TG_CLASS_WINDOW) {
      TgWindowDriver* driver = tg_window_driver();
      if (driver == nullptr) continue;
      std::int32_t error = 0;
      window_call(*driver, error);
      if (error != 0) fail(status, window_fault, position);
    } else if (ws.device_class == TG_CLASS_POSTSCRIPT) {
      TgPostScriptDriver* driver = tg_postscript_driver();
      if (driver == nullptr) continue;
      postscript_call(*driver, status);
    }
  }
}

// The line attributes and polyline of one device, for drawing markers.
class LineDevice {
 public:
  virtual ~LineDevice() = default;
  // Each returns false when the device reported a fault.
  virtual bool line_style(std::int32_t style) = 0;
  virtual bool line_width(float width) = 0;
  virtual bool line_colour(std::int32_t index) = 0;
  virtual bool polyline(std::span<const float> x, std::span<const float> y) = 0;
};

// Draws markers of the shadow's type, scale and colour as polylines on DEVICE,
// then puts back the line attributes the shadow knows (and records in it those
// it did not know). False when the device reported a fault.
bool draw_markers_as_lines(std::span<const float> x, std::span<const float> y, AttributeShadow& shadow,
                           LineDevice& device);

}  // namespace zef::tg_core
