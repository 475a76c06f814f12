// zef_compare: compares a reconstructed volume with the true volume.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "phantom/compare.hpp"

namespace {

constexpr const char* USAGE =
    "Usage: zef_compare RECON.raw TRUTH.raw [--params FILE]\n"
    "Compares a reconstructed volume with the true volume of a zef_phantom data\n"
    "set. The sizes come from RECON.raw.info and TRUTH.raw.info; the geometry\n"
    "(rotation axis, detector width, slice region) from the parameter file,\n"
    "by default params.par beside TRUTH.raw. Exit code 0 after a comparison,\n"
    "1 when the volumes cannot be compared.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace zef::phantom;
  std::string files[2];
  int count = 0;
  std::filesystem::path params;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (arg == "--params" && i + 1 < argc) {
      params = argv[++i];
    } else if (arg.rfind("--", 0) != 0 && count < 2) {
      files[count++] = arg;
    } else {
      std::fprintf(stderr, "zef_compare: unexpected argument '%s'\n%s", arg.c_str(), USAGE);
      return 1;
    }
  }
  if (count != 2) {
    std::fputs(USAGE, stderr);
    return 1;
  }
  try {
    if (params.empty()) params = std::filesystem::path(files[1]).parent_path() / "params.par";
    const SliceGeometry geometry = geometry_from_parameters(params);
    const CompareResult result = compare_files(files[0], files[1], geometry);
    std::fputs(format_report(result).c_str(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zef_compare: %s\n", e.what());
    return 1;
  }
}
