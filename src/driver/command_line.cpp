#include "driver/command_line.hpp"

#include <string_view>

#include "gs/gs.hpp"
#include "io/platform.hpp"
#include "io/tokens.hpp"

namespace zef {

CommandLine zef_read_command_line(std::span<const std::string> args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      line.help = true;
      continue;
    }
    if (arg == "--version") {
      line.version = true;
      continue;
    }
    // The thread count (read by zef_thread_count) and its value.
    if (const std::string word = IO_UPPER(arg); word == "-THREADS" || word == "+THREADS") {
      if (i + 1 < args.size()) ++i;
      continue;
    }
    GsOption option = gs_match_option(arg);
    if (option.kind != GsOptionKind::none) {
      line.graphics_options = true;
      if (option.value_follows && i + 1 < args.size() && !args[i + 1].empty() && args[i + 1].front() != '-')
        option.value = args[++i];
      if (option.kind == GsOptionKind::png) line.png_folder = option.value;
      if (option.kind == GsOptionKind::postscript) line.postscript_file = option.value;
      continue;
    }
    if (arg.size() > 1 && arg.front() == '-') {
      line.unknown.push_back(arg);
      continue;
    }
    if (line.parameter_file.empty()) line.parameter_file = arg;
  }
  return line;
}

std::vector<std::string> zef_overlong_values(int argc, const char* const* argv) {
  std::vector<std::string> whole;
  for (int i = 1; i < argc; ++i) whole.emplace_back(argv[i]);
  const CommandLine line = zef_read_command_line(whole);
  std::vector<std::string> lines;
  const auto check = [&](const std::string& value, const std::string& what) {
    if (value.size() > IO_ARG_LENGTH)
      lines.push_back(what + " is too long: " + std::to_string(value.size()) + " characters, where at most " +
                      std::to_string(IO_ARG_LENGTH) + " fit");
  };
  check(line.parameter_file, "The name of the parameter file");
  check(line.png_folder, "The folder of -PNG");
  check(line.postscript_file, "The file of -PS");
  return lines;
}

std::vector<std::string> zef_usage_lines() {
  return {
      " ",
      "Usage:",
      " ",
      "zef_darez my_parameters.par",
      " ",
      "Where \"my_parameters.par\" is the parameter file created by \"zef_master\"",
      " ",
      "Options (graphics options act only with DISPLAY_GRAPHICS = YES):",
      "  LANDSCAPE      graphics on a landscape page (also LAND, -LANDSCAPE)",
      "  -COLOURS<n>    colour indices asked of the window, 16 to 256 (also -COL<n>)",
      "  -PNG <folder>  no window: each picture as a PNG file in <folder>",
      "                 (also -PNG=<folder>)",
      "  -PS <file>     each picture also as a page of the PostScript file <file>",
      "                 (also -PS=<file>)",
      "  -DFORM, -DMENU accepted, change nothing",
      "  -THREADS <n>   threads of the run (default: the processors it may use,",
      "                 or the environment variable ZEF_THREADS)",
      "  -h, --help     this text",
      "  --version      the version of the program",
      " ",
  };
}

}  // namespace zef
