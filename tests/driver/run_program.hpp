// Running the program in a folder and capturing its standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace zef::test {

struct RunResult {
  std::string output;
  int exit_code = -1;
};

// Runs COMMAND through the shell and captures its standard output.
inline RunResult run_command(const std::string& command) {
  RunResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int wait_status = pclose(pipe);
  result.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

// Runs the program in FOLDER with ARGS; standard error is left alone.
inline RunResult run_program(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  std::string command = "cd '" + folder.string() + "' && '" ZEF_DAREZ_EXE "'";
  for (const auto& arg : args) command += " '" + arg + "'";
  return run_command(command);
}

// The transcript with the figures of the timing lines and the number of
// threads masked.
inline std::string mask_timing(const std::string& output) {
  static const std::regex timing(R"((Total (CPU|elapse) time = ) *-?[0-9]+\.[0-9]{2}( minutes))");
  static const std::regex threads(R"(INFO: Using [0-9]+ threads?\n)");
  return std::regex_replace(std::regex_replace(output, timing, "$1#.##$3"), threads, "INFO: Using # threads\n");
}

}  // namespace zef::test
