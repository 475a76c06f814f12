// The axis finder program: zef_axis params.par [options].
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "axis/finder.hpp"

namespace zef::axis {

enum class ProgramMethod { vo, pair, sweep };

struct AxisCommandLine {
  std::string parameter_file;
  ProgramMethod method = ProgramMethod::vo;
  std::optional<int> first_slice, last_slice;   // -SLICES a b
  std::optional<SearchRange> range;             // -RANGE a b
  std::optional<double> step;                   // -STEP s
  bool write = false;                           // -WRITE
  std::string output_folder;                    // -OUTPUT folder (sweep slices as raw reals)
  bool tiff = false;                            // -TIFF: the sweep slices as TIFF files instead
  bool pictures = false;                        // -PNG or -PS: the sweep draws its slices
  bool help = false;
  bool version = false;
  std::vector<std::string> errors;              // one line each
};

// Reads ARGS (after the program's name). Options are matched without regard
// to case; -PNG, -PS and -THREADS with their values are left to the graphics
// system and the thread count.
AxisCommandLine read_axis_command_line(std::span<const std::string> args);

std::vector<std::string> axis_usage_lines();

// Runs the program; returns the exit code.
int zef_axis_main(int argc, const char* const* argv);

}  // namespace zef::axis
