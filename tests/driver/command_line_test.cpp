// The command line: which argument is the parameter file, the program's own
// options, the graphics options and their values, and unknown options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.hpp"

namespace zef {
namespace {

struct Case {
  std::vector<std::string> args;
  std::string parameter_file;
  bool help, version, graphics;
  std::string png, ps;
  std::vector<std::string> unknown;
};

TEST(CommandLine, ParameterFileOptionsAndValues) {
  const std::vector<Case> cases = {
      {{"p.par"}, "p.par", false, false, false, "", "", {}},
      {{"p.par", "q.par"}, "p.par", false, false, false, "", "", {}},
      // Options in front are never the parameter file.
      {{"-LAND", "p.par"}, "p.par", false, false, true, "", "", {}},
      {{"LANDSCAPE", "p.par"}, "p.par", false, false, true, "", "", {}},
      {{"LANDSCAPES", "p.par"}, "LANDSCAPES", false, false, false, "", "", {}},
      {{"-PNG", "pages", "p.par"}, "p.par", false, false, true, "pages", "", {}},
      {{"p.par", "-png=Out/Pages", "-PS", "Run.ps"}, "p.par", false, false, true, "Out/Pages", "Run.ps", {}},
      // A value cannot start with "-": the next option is read as an option.
      {{"p.par", "-PNG", "-PS=a.ps"}, "p.par", false, false, true, "", "a.ps", {}},
      {{"-PNG", "pages"}, "", false, false, true, "pages", "", {}},
      {{"-foo", "p.par", "--bar", "-"}, "p.par", false, false, false, "", "", {"-foo", "--bar"}},
      {{"-COLOURS64", "-DFORM", "p.par"}, "p.par", false, false, true, "", "", {}},
      {{"p.par", "-h"}, "p.par", true, false, false, "", "", {}},
      {{"--help"}, "", true, false, false, "", "", {}},
      {{"--version", "-H"}, "", false, true, false, "", "", {"-H"}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& a : c.args) text += a + " ";
    SCOPED_TRACE(text);
    const CommandLine line = zef_read_command_line(c.args);
    EXPECT_EQ(line.parameter_file, c.parameter_file);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.graphics_options, c.graphics);
    EXPECT_EQ(line.png_folder, c.png);
    EXPECT_EQ(line.postscript_file, c.ps);
    EXPECT_EQ(line.unknown, c.unknown);
  }
}

}  // namespace
}  // namespace zef
