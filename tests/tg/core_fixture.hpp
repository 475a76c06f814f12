// A freshly opened library with recording drivers of both classes installed.
#pragma once

#include <memory>

#include "support/test_support.hpp"
#include "tg/fake_drivers.hpp"
#include "tg/tg.hpp"
#include "tg/tg_state.hpp"

namespace zef::test {

class TgCoreTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    auto w = std::make_unique<FakeWindowDriver>(log);
    window = w.get();
    tg_set_window_driver(std::move(w));
    auto p = std::make_unique<FakePostScriptDriver>(log);
    postscript = p.get();
    tg_set_postscript_driver(std::move(p));
    TG_OPEN(0, status);
  }
  void TearDown() override {
    tg_set_window_driver(nullptr);
    tg_set_postscript_driver(nullptr);
  }

  // Opens the library afresh with workstation 1 a portrait window and 2 a
  // colour PostScript page on unit 17, both active; the drivers' failures are
  // forgotten and the log is emptied afterwards.
  void open_both() {
    window->errors.clear();
    postscript->failures.clear();
    TG_OPEN(0, status);
    TG_OPEN_WK(1, 0, 11, status);
    TG_ACTIVATE_WK(1, status);
    TG_OPEN_WK(2, 17, 21, status);
    TG_ACTIVATE_WK(2, status);
    ASSERT_EQ(status, STATUS_GOOD);
    ASSERT_EQ(tg_system_state().entry_count, 2);
    log.clear();
  }

  CallLog log;
  FakeWindowDriver* window = nullptr;
  FakePostScriptDriver* postscript = nullptr;
};

}  // namespace zef::test
