/*
 * Holds one window driver and one PostScript driver for the whole process in function-local
 * statics. Installing a driver replaces and destroys the previous one, and the getters return
 * non-owning pointers, or nullptr when none is installed.
 */
#include "tg/tg_driver.hpp"

#include <utility>

namespace zef {
namespace {

std::unique_ptr<TgWindowDriver>& window_slot() {
  static std::unique_ptr<TgWindowDriver> driver;
  return driver;
}

std::unique_ptr<TgPostScriptDriver>& postscript_slot() {
  static std::unique_ptr<TgPostScriptDriver> driver;
  return driver;
}

}  // namespace

void tg_set_window_driver(std::unique_ptr<TgWindowDriver> driver) { window_slot() = std::move(driver); }
void tg_set_postscript_driver(std::unique_ptr<TgPostScriptDriver> driver) {
  postscript_slot() = std::move(driver);
}

TgWindowDriver* tg_window_driver() { return window_slot().get(); }
TgPostScriptDriver* tg_postscript_driver() { return postscript_slot().get(); }

}  // namespace zef
