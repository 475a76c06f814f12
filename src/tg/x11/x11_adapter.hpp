// Plugs the window driver into the core as its class-10 (window) driver.
#pragma once

#include <memory>

#include "tg/tg_driver.hpp"

namespace zef {

// The window driver behind the core's window-driver interface.
std::unique_ptr<TgWindowDriver> tg_x11_driver();

// Installs it for the rest of the process (tg_set_window_driver). Call
// tg_x11_set_png_folder first to have window workstations drawn off-screen.
void tg_x11_install();

}  // namespace zef
