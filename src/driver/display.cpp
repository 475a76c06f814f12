#include "driver/display.hpp"

#include "io/messages.hpp"

namespace zef {

// The graphics system is not part of this version: the run goes on without a
// window, and says so once.
void zef_display_open(Status& status) {
  IO_WRITE("WARNING: Graphics display is not available in this version; running without it", status);
}

void zef_display_close(Status& status) { (void)status; }

}  // namespace zef
