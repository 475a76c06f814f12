// The graphics window around the reconstruction run.
#pragma once

#include "io/status.hpp"

namespace zef {

void zef_display_open(Status& status);
void zef_display_close(Status& status);

}  // namespace zef
