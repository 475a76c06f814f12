// The records the PostScript driver writes, against worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <functional>
#include <sstream>
#include <numeric>

#include "tg/ps/ps_support.hpp"

namespace zef {
namespace {

using test::ConsoleCapture;
using Records = std::vector<std::string>;

// A file begun by TG_PS_OPEN with the default region and the example
// transform: world (0, 0) .. (10, 10) onto the whole portrait page.
class PsRecords : public test::PsTest {
 protected:
  // Each call writes a new prologue for the file on unit 17, then fixes the transform that every
  // worked number below depends on. The ASSERT_EQ only ends this helper, not the test that called
  // it.
  void start(std::int32_t landscape = 0, bool colour = true) {
    TG_PS_OPEN(test::PS_UNIT, 0, landscape, colour, status);
    TG_PS_TRANSFORM(0.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.707107f, 1.0f, status);
    ASSERT_EQ(status, STATUS_GOOD);
  }
};

// Shows how the transform turns world coordinates into page units: the scale factors are the page
// size times the viewport fraction over the world range, and the origin is the default region's
// offset.
TEST_F(PsRecords, ExampleTransform) {
  start();
  const TgPsState& s = tg_ps_state();
  // S is the page height. SX = 7871 × 0.707107 / 10 ≈ 556.56 and SY = 7871 × 1 / 10 = 787.1.
  EXPECT_EQ(s.s, 7871);
  EXPECT_EQ(s.width, 5511);
  EXPECT_EQ(s.height, 7871);
  EXPECT_NEAR(s.sx, 556.56f, 0.01f);
  EXPECT_NEAR(s.sy, 787.1f, 0.001f);
  EXPECT_FLOAT_EQ(s.ox, 180.0f);
  EXPECT_FLOAT_EQ(s.oy, 230.0f);
  // Each coordinate is truncated after scaling and again after the offset is added. (1, 1) gives
  // 556.56 → 556 + 180 = 736 and 787.1 → 787 + 230 = 1017. (3.5, 2.25) gives 1947.96 → 1947 + 180
  // = 2127 and 1770.975 → 1770 + 230 = 2000.
  const float x[] = {1.0f, 3.5f};
  const float y[] = {1.0f, 2.25f};
  TG_PS_PM(2, x, y, status);
  // Markers are written last point first and followed by their count, so (3.5, 2.25) comes before
  // (1, 1).
  EXPECT_EQ(body(), (Records{"2127 2000 736 1017 2 pm"}));
}

// One worked call: a label, the calls to make against the status, and the exact records expected
// after the prologue, without page comments.
struct CommandCase {
  const char* what;
  std::function<void(Status&)> call;
  Records records;
};

class Commands : public PsRecords, public testing::WithParamInterface<CommandCase> {};

// Every parameter gets a fresh fixture, so each case starts from a new file and a new driver state
// before start() runs.
TEST_P(Commands, WriteTheirRecords) {
  start();
  GetParam().call(status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(body(), GetParam().records);
}

// The last point repeats the first. The four-point call is therefore a closed line ("cl"), while
// the first three points form an open polyline.
const float ex_x[] = {1.0f, 2.0f, 3.5f, 1.0f};
const float ex_y[] = {1.0f, 5.0f, 2.25f, 1.0f};

// Two-point polyline, used to reach the horizontal and vertical shortcuts of TG_PS_PL.
void line(float x1, float y1, float x2, float y2, Status& s) {
  const float x[] = {x1, x2};
  const float y[] = {y1, y2};
  TG_PS_PL(2, x, y, s);
}

// Tests are named case<index> because the labels contain blanks, which gtest does not accept in
// names. Horizontal line: x 1 → 736, x 4 → 2226.24 → 2226 + 180 = 2406, so length 1670; y 2 → 1574
// + 230 = 1804. The record holds length, lower x and y. Vertical line: y 4 → 3148 + 230 = 3378, so
// length 3378 − 1017 = 2361 from the lower y. Clip (9, 9) gives 5009 + 180 = 5189 and 7083 + 230 =
// 7313. Line width and marker scale are multiplied by 5 and 52 and rounded (12.5 → 13). Text
// height 0.02007 × 7871 = 157.97 rounds to 158.
INSTANTIATE_TEST_SUITE_P(
    Worked, Commands,
    testing::Values(
        CommandCase{"polyline", [](Status& s) { TG_PS_PL(3, ex_x, ex_y, s); },
                    {"2127 2000 1293 4165 736 1017 3 pl"}},
        CommandCase{"horizontal line", [](Status& s) { line(1, 2, 4, 2, s); }, {"1670 736 1804 hl"}},
        CommandCase{"horizontal line reversed", [](Status& s) { line(4, 2, 1, 2, s); }, {"1670 736 1804 hl"}},
        CommandCase{"horizontal within 1e-4", [](Status& s) { line(4, 2.00005f, 1, 2, s); },
                    {"1670 736 1804 hl"}},
        CommandCase{"two equal points", [](Status& s) { line(1, 1, 1, 1, s); }, {"0 736 1017 hl"}},
        CommandCase{"vertical line", [](Status& s) { line(1, 4, 1, 1, s); }, {"2361 736 1017 vl"}},
        CommandCase{"sloping line", [](Status& s) { line(1, 1, 2, 5, s); }, {"1293 4165 736 1017 2 pl"}},
        CommandCase{"closed line", [](Status& s) { TG_PS_PL(4, ex_x, ex_y, s); },
                    {"2127 2000 1293 4165 736 1017 3 cl"}},
        CommandCase{"clip on", [](Status& s) { TG_PS_CLIP(true, 1, 1, 9, 9, s); }, {"736 1017 5189 7313 cp"}},
        CommandCase{"clip off", [](Status& s) { TG_PS_CLIP(false, 1, 1, 9, 9, s); }, {"initclip"}},
        CommandCase{"clear", [](Status& s) { TG_PS_CLEAR(s); }, {"180 230 5690 8100 ca"}},
        CommandCase{"line style", [](Status& s) { TG_PS_LINESTYLE(2, s); }, {"2 pt"}},
        CommandCase{"line width 2.5", [](Status& s) { TG_PS_LINEWIDTH(2.5f, s); }, {"13 pw"}},
        CommandCase{"line width 1", [](Status& s) { TG_PS_LINEWIDTH(1.0f, s); }, {"5 pw"}},
        CommandCase{"marker scale 1.5", [](Status& s) { TG_PS_MARKERSCALE(1.5f, s); }, {"78 ms"}},
        CommandCase{"marker scale 1", [](Status& s) { TG_PS_MARKERSCALE(1.0f, s); }, {"52 ms"}},
        CommandCase{"marker type", [](Status& s) { TG_PS_MARKERTYPE(3, s); }, {"3 mt"}},
        CommandCase{"text height 0.02", [](Status& s) { TG_PS_TEXTHEIGHT(0.02f, s); }, {"157 1 tf"}},
        CommandCase{"text height 0.0201", [](Status& s) { TG_PS_TEXTHEIGHT(0.0201f, s); }, {"158 1 tf"}},
        CommandCase{"text height 0.02007", [](Status& s) { TG_PS_TEXTHEIGHT(0.02007f, s); }, {"158 1 tf"}},
        CommandCase{"font before any height", [](Status& s) { TG_PS_TEXTFONT(2, s); }, {"0 2 tf"}},
        CommandCase{"font after a height", [](Status& s) {
                      TG_PS_TEXTHEIGHT(0.02f, s);
                      TG_PS_TEXTFONT(2, s);
                    },
                    {"157 1 tf", "157 2 tf"}},
        CommandCase{"height with the core's font", [](Status& s) {
                      TG_TEXTFONT(2, s);
                      TG_PS_TEXTHEIGHT(0.02f, s);
                    },
                    {"157 2 tf"}},
        CommandCase{"alignment", [](Status& s) { TG_PS_TEXTALIGNMENT(2, 3, s); }, {"2 3 ta"}},
        CommandCase{"angle -30.6", [](Status& s) { TG_PS_TEXTANGLE(-30.6f, s); }, {"-31 td"}},
        CommandCase{"angle 30.4", [](Status& s) { TG_PS_TEXTANGLE(30.4f, s); }, {"30 td"}},
        CommandCase{"angle 30.5", [](Status& s) { TG_PS_TEXTANGLE(30.5f, s); }, {"31 td"}},
        CommandCase{"angle -30.5", [](Status& s) { TG_PS_TEXTANGLE(-30.5f, s); }, {"-31 td"}},
        CommandCase{"line colour", [](Status& s) { TG_PS_LINECOLOUR(1.0f, 0.5f, 0.0f, s); }, {"1 0.5 0 pc"}},
        CommandCase{"fill colour", [](Status& s) { TG_PS_FILLCOLOUR(0.123456f, 1.0f, 0.25f, s); },
                    {"0.1235 1 0.25 fc"}},
        CommandCase{"text colour", [](Status& s) { TG_PS_TEXTCOLOUR(0.0f, 0.0f, 1.0f, s); }, {"0 0 1 tc"}},
        CommandCase{"marker colour", [](Status& s) { TG_PS_MARKERCOLOUR(0.33333f, 0.66667f, 0.99999f, s); },
                    {"0.3333 0.6667 1 mc"}},
        CommandCase{"update", [](Status& s) { TG_PS_UPDATE(s); }, {"showpage", "0.1 0.1 scale"}},
        CommandCase{"text", [](Status& s) { TG_PS_TEXT(5.0f, 5.0f, "Hello (x) \\ end   ", s); },
                    {"(Hello \\(x\\) \\\\ end)", "2962 4165 tx"}},
        // OX = 180 + 0.15 S = 1360.65: a primitive truncates SX x and then the
        // sum, the clip rectangle only the sum.
        CommandCase{"fractional page offset", [](Status& s) {
                      // SX = 7871 × 0.45 / 10 = 354.195. The marker x is trunc(708.39) = 708, plus
                      // 1360.65 = 2068.65, giving 2068. The clip x is 708.39 + 1360.65 = 2069.04,
                      // giving 2069. The clip far corner is 885.49 + 1360.65 → 2246, and y 3 gives
                      // 2361.3 + 230 → 2591.
                      TG_PS_TRANSFORM(0.0f, 0.0f, 10.0f, 10.0f, 0.15f, 0.0f, 0.6f, 1.0f, s);
                      const float x[] = {2.0f};
                      const float y[] = {1.0f};
                      TG_PS_PM(1, x, y, s);
                      TG_PS_CLIP(true, 2.0f, 1.0f, 2.5f, 3.0f, s);
                    },
                    {"2068 1017 1 pm", "2069 1017 2246 2591 cp"}},
        CommandCase{"text of blanks", [](Status& s) { TG_PS_TEXT(5.0f, 5.0f, "    ", s); }, {}},
        CommandCase{"text ending in a backslash", [](Status& s) { TG_PS_TEXT(1.0f, 1.0f, "C:\\", s); },
                    {"(C:\\\\)", "736 1017 tx"}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return "case" + std::to_string(info.index); });

// In a grey file each colour call writes one grey value instead of three components. White stays 1
// and black stays 0.
TEST_F(PsRecords, GreyFilesWriteGreyValues) {
  start(0, false);
  TG_PS_LINECOLOUR(1.0f, 0.5f, 0.0f, status);
  TG_PS_FILLCOLOUR(0.25f, 0.5f, 1.0f, status);
  TG_PS_TEXTCOLOUR(1.0f, 1.0f, 1.0f, status);
  TG_PS_MARKERCOLOUR(0.0f, 0.0f, 0.0f, status);
  EXPECT_EQ(body(), (Records{"0.695 pc", "0.43 fc", "1 tc", "0 mc"}));
}

// In landscape, each update sets up the next page the same way the prologue set up the first:
// scale, then translate and rotate.
TEST_F(PsRecords, LandscapeUpdateTurnsTheNextPage) {
  start(1);
  TG_PS_UPDATE(status);
  EXPECT_EQ(body(), (Records{"showpage", "0.1 0.1 scale", "5871 0 translate 90 rotate"}));
}

// Every refused call must leave its error status and the position it named, write no record, and
// keep the transform of start().
TEST_F(PsRecords, RefusedCallsWriteNothing) {
  const float two[] = {0, 1};
  const float many[450] = {};
  const struct {
    const char* what;
    std::function<void(Status&)> call;
    Status status;
    const char* position;
  } cases[] = {
      {"data x equal", [](Status& s) { TG_PS_TRANSFORM(1, 0, 1, 1, 0, 0, 1, 1, s); }, 130013,
       "Function TG_PS_TRANSFORM V0.1"},
      {"viewport x reversed", [](Status& s) { TG_PS_TRANSFORM(0, 0, 1, 1, 1, 0, 0, 1, s); }, 130013,
       "Function TG_PS_TRANSFORM V0.1"},
      {"data y reversed", [](Status& s) { TG_PS_TRANSFORM(0, 1, 1, 0, 0, 0, 1, 1, s); }, 130014,
       "Function TG_PS_TRANSFORM V0.1"},
      {"viewport y equal", [](Status& s) { TG_PS_TRANSFORM(0, 0, 1, 1, 0, 1, 1, 1, s); }, 130014,
       "Function TG_PS_TRANSFORM V0.1"},
      {"polyline of 1 point", [&](Status& s) { TG_PS_PL(1, two, two, s); }, 130017, "Function TG_PS_PL V0.4"},
      {"polyline past its arrays", [&](Status& s) { TG_PS_PL(3, two, two, s); }, 130037, "Function TG_PS_PL V0.4"},
      {"no markers", [&](Status& s) { TG_PS_PM(0, two, two, s); }, 130017, "Function TG_PS_PM V0.2"},
      {"fill area of 2 points", [&](Status& s) { TG_PS_FA(2, many, many, s); }, 130017, "Function TG_PS_FA V0.1"},
      {"line style 5", [](Status& s) { TG_PS_LINESTYLE(5, s); }, 130021, "Function TG_PS_LINESTYLE V0.1"},
      {"line style -1", [](Status& s) { TG_PS_LINESTYLE(-1, s); }, 130021, "Function TG_PS_LINESTYLE V0.1"},
      {"marker type 0", [](Status& s) { TG_PS_MARKERTYPE(0, s); }, 130021, "Function TG_PS_MARKERTYPE V0.1"},
      {"marker type 6", [](Status& s) { TG_PS_MARKERTYPE(6, s); }, 130021, "Function TG_PS_MARKERTYPE V0.1"},
      {"red above 1", [](Status& s) { TG_PS_LINECOLOUR(1.01f, 0, 0, s); }, 130021,
       "Function TG_PS_LINECOLOUR V0.2"},
      {"green below 0", [](Status& s) { TG_PS_FILLCOLOUR(0, -0.01f, 0, s); }, 130021,
       "Function TG_PS_FILLCOLOUR V0.2"},
      {"blue above 1", [](Status& s) { TG_PS_TEXTCOLOUR(0, 0, 2, s); }, 130021, "Function TG_PS_TEXTCOLOUR V0.2"},
      {"marker red below 0", [](Status& s) { TG_PS_MARKERCOLOUR(-1, 0, 0, s); }, 130021,
       "Function TG_PS_MARKERCOLOUR V0.1"},
      {"height 0", [](Status& s) { TG_PS_TEXTHEIGHT(0.0f, s); }, 130021, "Function TG_PS_TEXTHEIGHT V0.3"},
      {"height above 1", [](Status& s) { TG_PS_TEXTHEIGHT(1.01f, s); }, 130021, "Function TG_PS_TEXTHEIGHT V0.3"},
      {"cell array xdim 0", [](Status& s) { TG_PS_CA(0, 0, 1, 1, 0, 1, 1, 1, 1, 1, std::vector<std::int32_t>{1}, s); },
       130001, "Subrountie TG_PS_CA V0.9"},
      {"cell array past its array",
       [](Status& s) { TG_PS_CA(0, 0, 1, 1, 2, 2, 1, 1, 2, 2, std::vector<std::int32_t>{1, 2, 3}, s); }, 130037,
       "Subroutine TG_PS_CA V0.9"},
      {"masked xdim 0",
       [](Status& s) { TG_PS_RMCA(false, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, std::vector<float>{1}, {}, 0, 1, 1, s); },
       130001, "Subroutine TG_PS_RMCA V0.3"},
      {"masked region past y",
       [](Status& s) { TG_PS_RMCA(false, 0, 0, 1, 1, 1, 1, 1, 2, 1, 1, std::vector<float>{1}, {}, 0, 1, 1, s); },
       130006, "Subroutine TG_PS_RMCA V0.3"},
  };
  // Each case resets the status system and starts a new file, so one case's error or records
  // cannot reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ST_DEF_SYSTEM(status);
    reopen();
    start();
    // A copy is needed here: the reference returned by tg_ps_state() would follow the calls made
    // below.
    const TgPsState before = tg_ps_state();
    c.call(status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(st_position(), c.position);
    // body() also closes the file. reopen() in the next case opens it again on the same unit.
    EXPECT_EQ(body(), Records{});
    EXPECT_EQ(tg_ps_state().sx, before.sx);
    EXPECT_EQ(tg_ps_state().oy, before.oy);
    EXPECT_FALSE(tg_ps_state().functions);
  }
}

// 0.00005 × 7871 ≈ 0.39 rounds to a size of 0. That case is only warned about (status 139999), not
// written, and the stored font size stays 0.
TEST_F(PsRecords, TextHeightThatRoundsToNothing) {
  start();
  ConsoleCapture console;
  TG_PS_TEXTHEIGHT(0.00005f, status);
  EXPECT_EQ(console.text(), "WARNING: Attempt to set zero or negative height text characters\n");
  EXPECT_EQ(status, 139999);
  EXPECT_EQ(st_position(), "Function TG_PS_TEXTHEIGHT V0.3");
  EXPECT_EQ(tg_ps_state().font_size, 0);
  EXPECT_EQ(body(), Records{});
}

// With a bad status on entry none of the three calls writes. The position keeps the first call's
// name, because TG_PS_UPDATE and TG_PS_TEXT do not replace it.
TEST_F(PsRecords, BadStatusOnEntryWritesNothing) {
  start();
  status = 130017;
  TG_PS_PL(3, ex_x, ex_y, status);
  TG_PS_UPDATE(status);
  TG_PS_TEXT(1, 1, "x", status);
  EXPECT_EQ(st_position(), "Function TG_PS_PL V0.4");
  EXPECT_EQ(body(), Records{});
}

// The point records of one command, joined, as numbers; and the counts and names of its commands.
struct Commands_ {
  // One list of integer operands per command, in file order; names[i] is the command that ended
  // operands[i].
  std::vector<std::vector<long>> operands;
  std::vector<std::string> names;
};

// Reads records as one token stream, so point records continued across lines join their command.
// Any token starting with a letter is a command name and closes the operands gathered since the
// previous name. Every other token goes through std::stol, so this suits only records of integers
// and names, not strings or fractions.
Commands_ parse_commands(const Records& records) {
  Commands_ out;
  std::vector<long> current;
  for (const std::string& record : records) {
    std::istringstream in(record);
    std::string token;
    while (in >> token) {
      if (std::isalpha(static_cast<unsigned char>(token[0]))) {
        out.operands.push_back(current);
        out.names.push_back(token);
        current.clear();
      } else {
        current.push_back(std::stol(token));
      }
    }
  }
  return out;
}

// 450 points cannot go in one command. They are cut into groups of at most 200 that share their
// end points: 200 + 200 + 52 = 452 = 450 + 2 shared points.
TEST_F(PsRecords, LongLinesAreCutIntoJoinedCommands) {
  start();
  std::vector<float> x(450);
  std::vector<float> y(450);
  for (int i = 0; i < 450; ++i) {
    x[i] = 0.02f * i;
    y[i] = 5.0f + 4.0f * std::sin(0.05f * i);
  }
  TG_PS_PL(450, x, y, status);
  const Records records = body();
  const Commands_ c = parse_commands(records);
  ASSERT_EQ(c.names, (std::vector<std::string>{"pl", "pl", "pl"}));
  const std::size_t counts[] = {200, 200, 52};
  const int firsts[] = {0, 199, 398};  // each group starts at the last point of the one before
  for (int k = 0; k < 3; ++k) {
    const std::vector<long>& ops = c.operands[k];
    // Each group has two operands per point plus the count.
    ASSERT_EQ(ops.size(), 2 * counts[k] + 1);
    EXPECT_EQ(static_cast<std::size_t>(ops.back()), counts[k]);
    // Points last to first: the pair just before the count is the group's first point.
    for (std::size_t p = 0; p < counts[k]; ++p) {
      // Inside a group the points are written in reverse order, so operand pair p belongs to point
      // firsts + count − 1 − p.
      const int point = firsts[k] + static_cast<int>(counts[k] - 1 - p);
      const TgPsState& s = tg_ps_state();
      EXPECT_EQ(ops[2 * p], static_cast<long>(std::trunc(s.sx * x[point]) + s.ox)) << k << " " << p;
      EXPECT_EQ(ops[2 * p + 1], static_cast<long>(std::trunc(s.sy * y[point]) + s.oy)) << k << " " << p;
    }
  }
  // Point records are cut once they reach 70 characters (the last blank dropped).
  for (const std::string& record : records) {
    // Records holding a command name are skipped; only the continued point records are held to the
    // length limits.
    if (record.find("pl") != std::string::npos) continue;
    EXPECT_GE(record.size(), 69u) << record;
    EXPECT_LE(record.size(), 80u) << record;
  }
}

// A line whose last point equals its first is written as "cl" only when it has at most 200 points.
// Longer ones are cut as open polylines.
TEST_F(PsRecords, ClosedOnlyUpTo200Points) {
  start();
  std::vector<float> x(201);
  std::vector<float> y(201);
  for (int i = 0; i < 200; ++i) {
    x[i] = 5.0f + 4.0f * std::cos(0.0314159f * i);
    y[i] = 5.0f + 4.0f * std::sin(0.0314159f * i);
  }
  x[200] = x[0];
  y[200] = y[0];
  // 201 points: a "pl" of 200, then a "pl" of 2 that starts again at point 199, so 200 + 2 − 1 =
  // 201.
  TG_PS_PL(201, x, y, status);
  TG_PS_PL(200, x, y, status);  // not closed
  x[199] = x[0];
  y[199] = y[0];
  // The repeated last point is dropped, leaving 199 points for "cl", which closes the path itself.
  TG_PS_PL(200, x, y, status);  // closed: 199 points written
  const Commands_ c = parse_commands(body());
  EXPECT_EQ(c.names, (std::vector<std::string>{"pl", "pl", "pl", "cl"}));
  EXPECT_EQ(c.operands[0].back(), 200);
  EXPECT_EQ(c.operands[1].back(), 2);
  EXPECT_EQ(c.operands[2].back(), 200);
  EXPECT_EQ(c.operands[3].back(), 199);
  // The closed line starts from its first point, written last.
  const TgPsState& s = tg_ps_state();
  // Pair 198 is the last pair written, and it holds x[0]; pair 0 holds x[198].
  EXPECT_EQ(c.operands[3][2 * 198], static_cast<long>(std::trunc(s.sx * x[0]) + s.ox));
  EXPECT_EQ(c.operands[3][0], static_cast<long>(std::trunc(s.sx * x[198]) + s.ox));
}

// Unlike polylines, marker groups share no point, since a repeated point would draw a marker
// twice: 200 + 200 + 50 = 450.
TEST_F(PsRecords, MarkersAreCutWithoutOverlap) {
  start();
  std::vector<float> x(450);
  std::vector<float> y(450, 5.0f);
  std::iota(x.begin(), x.end(), 0.0f);
  for (float& v : x) v *= 0.02f;
  TG_PS_PM(450, x, y, status);
  const Commands_ c = parse_commands(body());
  ASSERT_EQ(c.names, (std::vector<std::string>{"pm", "pm", "pm"}));
  const TgPsState& s = tg_ps_state();
  const int firsts[] = {0, 200, 400};
  const long counts[] = {200, 200, 50};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(c.operands[k].back(), counts[k]);
    const std::size_t n = c.operands[k].size();
    // The pair before the count is the group's first point, at n − 3 for x. Operand 0 is the x of
    // the group's last point.
    EXPECT_EQ(c.operands[k][n - 3], static_cast<long>(std::trunc(s.sx * x[firsts[k]]) + s.ox));
    EXPECT_EQ(c.operands[k][0], static_cast<long>(std::trunc(s.sx * x[firsts[k] + counts[k] - 1]) + s.ox));
  }
}

// A fill area must stay one closed shape, so all 450 points go in a single command with no
// cutting.
TEST_F(PsRecords, FillAreaIsOneCommandInOrder) {
  start();
  std::vector<float> x(450);
  std::vector<float> y(450);
  for (int i = 0; i < 450; ++i) {
    x[i] = 5.0f + 4.0f * std::cos(0.014f * i);
    y[i] = 5.0f + 4.0f * std::sin(0.014f * i);
  }
  TG_PS_FA(450, x, y, status);
  const Commands_ c = parse_commands(body());
  ASSERT_EQ(c.names, std::vector<std::string>{"fa"});
  // 2 × 450 operands plus the count.
  EXPECT_EQ(c.operands[0].size(), 901u);
  EXPECT_EQ(c.operands[0].back(), 450);
  const TgPsState& s = tg_ps_state();
  EXPECT_EQ(c.operands[0][0], static_cast<long>(std::trunc(s.sx * x[0]) + s.ox));
  // Unlike polylines and markers, the points run first to last: x[0] is operand 0 and x[449] is
  // operand 898.
  EXPECT_EQ(c.operands[0][898], static_cast<long>(std::trunc(s.sx * x[449]) + s.ox));
}

// A string too long for one record is continued with a backslash at the end of each record. The
// first record is "(", 76 characters and "\"; the second is 77 characters and "\"; the last is 47
// characters and ")". That makes 76 + 77 + 47 = 200.
TEST_F(PsRecords, LongTextContinuesOnNextRecords) {
  start();
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  TG_PS_TEXT(1.0f, 1.0f, text, status);
  const Records r = body();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].size(), 78u);
  EXPECT_EQ(r[1].size(), 78u);
  EXPECT_EQ(r[2].size(), 48u);
  EXPECT_EQ(r[0].front(), '(');
  EXPECT_EQ(r[0].back(), '\\');
  EXPECT_EQ(r[1].back(), '\\');
  EXPECT_EQ(r[2].back(), ')');
  // The slices drop the opening parenthesis, the continuation backslashes and the closing
  // parenthesis, leaving only the text.
  const std::string joined = r[0].substr(1, 76) + r[1].substr(0, 77) + r[2].substr(0, 47);
  EXPECT_EQ(joined, text);
  EXPECT_EQ(r[3], "736 1017 tx");

  // An escape pair is never split from its character.
  reopen();
  // start() writes a whole new prologue into the reopened file, so body() again sees only this
  // text.
  start();
  const std::string xs(75, 'x');
  TG_PS_TEXT(1.0f, 1.0f, xs + "((", status);
  const Records e = body();
  ASSERT_GE(e.size(), 3u);
  // 75 x's and the escaped "\(" make 79 characters before the continuation backslash. The pair
  // stays whole rather than being cut between "\" and "(".
  EXPECT_EQ(e[0], std::string("(").append(xs).append("\\(\\"));
  EXPECT_EQ(e[1], "\\()");
}

// Each of the four orientation and colour combinations opens its own file. Only TG_PS_OPEN is
// called, so no transform or drawing records follow the prologue.
TEST_F(PsRecords, HeaderAndPrologue) {
  const struct {
    std::int32_t landscape;
    bool colour;
  } cases[] = {{0, true}, {1, true}, {0, false}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.landscape) + (c.colour ? " colour" : " grey"));
    ST_DEF_SYSTEM(status);
    reopen();
    TG_PS_OPEN(test::PS_UNIT, 0, c.landscape, c.colour, status);
    const Records r = test::records_of(finish());
    ASSERT_GE(r.size(), 10u);
    EXPECT_EQ(Records(r.begin(), r.begin() + 8),
              (Records{"%!PS-Adobe-2.0", "%%BoundingBox: 18 23 569 810",
                       "%%Creator: Produced by the \"Tesk Graphics\" system",
                       "%%Title: \"Tesk Graphics\" V1.3 PostScript Output", "%%Pages: (atend)",
                       c.landscape == 1 ? "%%Orientation: Landscape" : "%%Orientation: Portrait", " ",
                       "% Definition of variables"}));
    // The prologue ends by setting the scale, a starting font, and in landscape the turn of the
    // page, in that order.
    Records tail = {"0.1 0.1 scale", " 131 1 tf"};
    if (c.landscape == 1) tail.push_back("5871 0 translate 90 rotate");
    tail.push_back("% End of prologue");
    EXPECT_EQ(Records(r.end() - static_cast<std::ptrdiff_t>(tail.size()), r.end()), tail);

    // Variables in order, sizes from the region, only green colour variables in grey files.
    Records variables;
    // The eight fixed header records come first, so the variables start at record 8. They run up
    // to the functions comment.
    std::size_t k = 8;
    for (; k < r.size() && r[k] != "% Definition of functions"; ++k) variables.push_back(r[k]);
    Records expected;
    // Colour variables come in r, g, b triples in colour files, but only the _g variable in grey
    // files.
    auto colour = [&](const std::string& p) {
      if (c.colour) expected.push_back("/" + p + "_r 0 def");
      expected.push_back("/" + p + "_g 0 def");
      if (c.colour) expected.push_back("/" + p + "_b 0 def");
    };
    colour("pl");
    expected.insert(expected.end(), {"/pl_w    5 def", "/pl_t 0 def"});
    colour("pm");
    expected.insert(expected.end(), {"/pm_t 5 def", "/pm_s   52 def", "/pm_w    5 def", "/l_join 1 def",
                                     "/dash   78 def", "/dot   10 def", "/gap   31 def"});
    colour("fa");
    colour("tx");
    expected.insert(expected.end(), {"/tx_h 0 def", "/tx_v 0 def", "/tx_a 0 def", "/c_a 1 def", "/s_a 0 def"});
    EXPECT_EQ(variables, expected);

    // Every procedure, once, in order.
    std::vector<std::string> defined;
    // A procedure definition is a record starting with "/". Its name runs up to the first blank.
    for (; k < r.size(); ++k)
      if (r[k].size() > 1 && r[k][0] == '/') defined.push_back(r[k].substr(1, r[k].find(' ') - 1));
    EXPECT_EQ(defined, (std::vector<std::string>{"pc", "mc", "fc", "tc", "pw", "pt", "mt", "ms", "mw", "ta", "td",
                                                 "tf", "l_type", "l_set", "pl", "cl", "hl", "vl", "dt", "plus",
                                                 "star", "cross", "cir", "pm", "fa", "tx_box", "tx", "ca", "cr",
                                                 "cp"}));
    EXPECT_FALSE(tg_ps_state().functions);
  }
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

// Opening a PostScript workstation writes the prologue at once. If that write fails, the open must
// fail with the write's error, and no workstation or PostScript device may remain counted.
TEST_F(PsRecords, AFileThatCannotBeWrittenLeavesNoWorkstation) {
  const struct {
    const char* what;
    const char* file;  // opened on unit 17, or none
  } cases[] = {{"no file on the unit", nullptr}, {"a full disc", "/dev/full"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ST_DEF_SYSTEM(status);
    TG_OPEN(0, status);
    // Drops the fixture's file so that unit 17 is either empty or, in the second case, bound to
    // /dev/full, where every write fails for lack of space.
    io_close_unit(test::PS_UNIT);
    if (c.file != nullptr) {
      int return_status = -1;
      IO_OPEN_ASCIIFILE(false, "WRITE", test::PS_UNIT, c.file, return_status, status);
      ASSERT_EQ(return_status, 0);
    }
    test::ConsoleCapture console;
    // Device type 21 is taken as a PostScript type here, since the failure comes from writing to
    // the unit.
    TG_OPEN_WK(2, test::PS_UNIT, 21, status);
    const std::string text = console.text();
    EXPECT_EQ(status, 11010);
    EXPECT_EQ(st_position(), "Subroutine IO_WRITE_FILE V0.3");
    EXPECT_NE(text.find("ERROR: Failed to output ASCII text to an output file."), std::string::npos) << text;
    // Both counts return to zero, so the failed open leaves no partial entry behind.
    EXPECT_EQ(tg_system_state().entry_count, 0);
    EXPECT_EQ(tg_system_state().postscript_devices, 0);
  }
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

using Records = std::vector<std::string>;

// Every page opens with its comment after the previous page's end and the
// next page's scale and turn, so that a viewer can show any page alone; the
// trailer counts the pages begun.
TEST_F(PsRecords, PageCommentsAndTrailer) {
  const float x[] = {1.0f, 2.0f, 2.0f};
  const float y[] = {1.0f, 1.0f, 2.0f};
  struct Case {
    const char* name;
    std::int32_t landscape;
    std::vector<int> pages;  // fill areas drawn before each update
    int trailing;            // fill areas drawn after the last update
    Records after_prologue;
    const char* count;
  };
  // The fill area of x, y: (1, 1) → 736 1017, (2, 1) → 1293 1017, (2, 2) → 1293 1804, in order,
  // then the count.
  const std::string fa = "736 1017 1293 1017 1293 1804 3 fa";
  const std::string turn = "5871 0 translate 90 rotate";
  // A page comment is written once something is drawn or an update ends the page, so a file with
  // nothing drawn has none. A page that was drawn on but never ended still counts in the trailer.
  const Case cases[] = {
      {"nothing drawn", 0, {}, 0, {}, "%%Pages: 0"},
      {"an empty page", 0, {0}, 0, {"%%Page: 1 1", "showpage", "0.1 0.1 scale"}, "%%Pages: 1"},
      {"two pages", 0, {1, 2}, 0,
       {"%%Page: 1 1", fa, "showpage", "0.1 0.1 scale", "%%Page: 2 2", fa, fa, "showpage", "0.1 0.1 scale"},
       "%%Pages: 2"},
      {"landscape", 1, {1, 1}, 0,
       {"%%Page: 1 1", fa, "showpage", "0.1 0.1 scale", turn, "%%Page: 2 2", fa, "showpage", "0.1 0.1 scale", turn},
       "%%Pages: 2"},
      {"a page not ended", 0, {1}, 1, {"%%Page: 1 1", fa, "showpage", "0.1 0.1 scale", "%%Page: 2 2", fa},
       "%%Pages: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    start(c.landscape);
    // For each page, draw its fill areas, then end the page with an update.
    for (const int n : c.pages) {
      for (int k = 0; k < n; ++k) TG_PS_FA(3, x, y, status);
      TG_PS_UPDATE(status);
    }
    for (int k = 0; k < c.trailing; ++k) TG_PS_FA(3, x, y, status);
    ASSERT_EQ(status, STATUS_GOOD);
    // The trailer records are taken from the driver state before the file closes. The expected
    // records after the prologue show that closing the unit does not write them.
    EXPECT_EQ(tg_ps_trailer_records(), (Records{"%%Trailer", c.count, "%%EOF"}));
    const Records all = test::records_of(finish());
    const auto end = std::find(all.begin(), all.end(), "% End of prologue");
    ASSERT_NE(end, all.end());
    // Every record after the prologue, with page comments kept, so that their placement after each
    // previous page's scale and turn is checked.
    EXPECT_EQ(Records(end + 1, all.end()), c.after_prologue);
  }
}

}  // namespace
}  // namespace zef
