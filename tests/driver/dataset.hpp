// A generated data set in its own temporary folder, with its parameter file
// ready to run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/run_program.hpp"
#include "phantom/compare.hpp"
#include "phantom/phantom.hpp"
#include "support/test_support.hpp"

namespace zef::test {

// The options of a data set without its true volume (what runs that look
// only at their own outputs need).
inline phantom::DatasetOptions run_options(int bins, int slices, int projections, int budget_mib = 64,
                                           phantom::AxisOrientation orientation = phantom::AxisOrientation::vertical) {
  phantom::DatasetOptions o;
  o.bins = bins;
  o.slices = slices;
  o.projections = projections;
  o.budget_mib = budget_mib;
  o.orientation = orientation;
  o.write_truth = false;
  return o;
}

struct Dataset {
  explicit Dataset(const phantom::DatasetOptions& options) : info(phantom::write_dataset(options, dir.path())) {}

  std::filesystem::path file(const std::string& name) const { return dir.path() / name; }
  std::string params() const { return file(info.params_file).string(); }

  // Sets KEYWORD's line of the parameter file to VALUE.
  void set(const std::string& keyword, const std::string& value) const {
    std::string text = read_file(params());
    const std::regex line("(^|\n)" + keyword + " = [^\n]*");
    ASSERT_TRUE(std::regex_search(text, line)) << keyword;
    text = std::regex_replace(text, line, "$1" + keyword + " = " + value);
    write_file(params(), text);
  }
  // Runs the program on the parameter file, followed by EXTRA arguments.
  RunResult run(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {info.params_file};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program(dir.path(), args);
  }
  phantom::CompareResult compare() const {
    return phantom::compare_files(file(info.output_file), file(info.truth_file),
                                  phantom::geometry_from_parameters(params()));
  }
  std::string volume() const { return read_file(file(info.output_file).string()); }

  TempDir dir;
  phantom::DatasetInfo info;
};

}  // namespace zef::test
