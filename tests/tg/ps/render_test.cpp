#include <gtest/gtest.h>

#include "tg/ps/ps_support.hpp"

namespace zef {
namespace {

using Render = test::PsTest;

TEST_F(Render, Smoke) {
  open_workstation(21);
  TG_DATAWINDOW(0, 0, 10, 10, status);
  TG_VIEWPORT(0, 0, 0.707107f, 1.0f, status);
  TG_FILLCOLOUR(43, status);
  const float x[] = {1, 5, 5, 1};
  const float y[] = {1, 1, 4, 4};
  TG_FILLAREA(4, x, y, status);
  TG_LINECOLOUR(45, status);
  TG_LINEWIDTH(3, status);
  TG_POLYLINE(4, x, y, status);
  TG_TEXTHEIGHT(0.3f, status);
  TG_TEXT(2, 6, "Hello (x) \\ end", status);
  TG_MARKERTYPE(3, status);
  TG_POLYMARKER(4, x, y, status);
  std::vector<std::int32_t> idx(12);
  for (int i = 0; i < 12; ++i) idx[i] = 49 + i * 15;
  TG_CELLARRAY(6, 6, 9, 9, 4, 3, 1, 1, 4, 3, idx, status);
  TG_CLEAR(status);
  TG_POLYLINE(2, x, y, status);
  ASSERT_EQ(status, STATUS_GOOD);
  TG_UPDATE(2, 0, status);
  const std::string text = finish();
  std::printf("%s\n", text.c_str());
  const test::Rendering r = test::render(name, 72);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::system(("cp " + name + "* /tmp/").c_str());
}

}  // namespace
}  // namespace zef
