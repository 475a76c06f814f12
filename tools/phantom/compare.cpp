#include "phantom/compare.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "half_acquisition/half_acquisition.hpp"

#include "io/status.hpp"
#include "params/parameters.hpp"

namespace zef::phantom {
namespace {

std::string text(const VolumeDims& d) {
  return std::to_string(d.num_x) + " x " + std::to_string(d.num_y) + " x " + std::to_string(d.num_z);
}

struct RegionSum {
  std::size_t voxels = 0;
  double sum = 0.0;
};

}  // namespace

CompareResult compare_volumes(std::span<const float> recon, std::span<const float> truth, const VolumeDims& dims,
                              const SliceGeometry& g) {
  if (dims.num_x < 1 || dims.num_y < 1 || dims.num_z < 1) throw std::invalid_argument("empty volume " + text(dims));
  if (recon.size() != dims.voxels() || truth.size() != dims.voxels())
    throw std::invalid_argument("volumes do not hold " + text(dims) + " values");

  const double radius = std::min(g.axis, g.num_bins - g.axis) - 2.0;
  const std::size_t nx = static_cast<std::size_t>(dims.num_x);
  const std::size_t plane = nx * static_cast<std::size_t>(dims.num_y);
  CompareResult result;
  double abs_sum = 0.0;
  double signed_sum = 0.0;
  std::map<float, RegionSum> regions;

  for (int z = 0; z < dims.num_z; ++z) {
    const float* t = truth.data() + static_cast<std::size_t>(z) * plane;
    const float* r = recon.data() + static_cast<std::size_t>(z) * plane;
    // True when every in-slice neighbour within the margin holds the value of (x, y).
    const auto uniform_around = [&](int x, int y) {
      if (x < REGION_MARGIN || y < REGION_MARGIN || x + REGION_MARGIN >= dims.num_x ||
          y + REGION_MARGIN >= dims.num_y)
        return false;
      const float v = t[static_cast<std::size_t>(y) * nx + static_cast<std::size_t>(x)];
      for (int dy = -REGION_MARGIN; dy <= REGION_MARGIN; ++dy)
        for (int dx = -REGION_MARGIN; dx <= REGION_MARGIN; ++dx)
          if (t[static_cast<std::size_t>(y + dy) * nx + static_cast<std::size_t>(x + dx)] != v) return false;
      return true;
    };
    for (int y = 0; y < dims.num_y; ++y) {
      const double dv = (g.start_y + y) - 0.5 - g.axis;
      for (int x = 0; x < dims.num_x; ++x) {
        const double du = (g.start_x + x) - 0.5 - g.axis;
        if (du * du + dv * dv > radius * radius || radius < 0.0) continue;
        const std::size_t k = static_cast<std::size_t>(y) * nx + static_cast<std::size_t>(x);
        if (t[k] == 0.0f) continue;
        const double error = static_cast<double>(r[k]) - static_cast<double>(t[k]);
        ++result.voxels_compared;
        abs_sum += std::fabs(error);
        signed_sum += error;
        if (uniform_around(x, y)) {
          RegionSum& region = regions[t[k]];
          ++region.voxels;
          region.sum += r[k];
        }
      }
    }
  }
  if (result.voxels_compared > 0) {
    result.mean_abs_error = abs_sum / static_cast<double>(result.voxels_compared);
    result.mean_signed_error = signed_sum / static_cast<double>(result.voxels_compared);
  }
  for (const auto& [value, sum] : regions) {
    RegionFigures f;
    f.true_value = value;
    f.voxels = sum.voxels;
    f.mean_recon = sum.sum / static_cast<double>(sum.voxels);
    f.deviation_percent = 100.0 * (f.mean_recon - value) / value;
    result.regions.push_back(f);
  }
  return result;
}

VolumeDims read_volume_info(const std::filesystem::path& name) {
  std::ifstream in(name);
  if (!in) throw std::runtime_error("cannot open the info file " + name.string());
  VolumeDims d;
  bool got_x = false, got_y = false, got_z = false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, eq;
    long long n = 0;
    if (!(words >> key >> eq >> n) || eq != "=") continue;
    if (n < 0 || n > 1000000000) throw std::runtime_error("bad count in " + name.string() + ": " + line);
    if (key == "NUM_X") d.num_x = static_cast<int>(n), got_x = true;
    else if (key == "NUM_Y") d.num_y = static_cast<int>(n), got_y = true;
    else if (key == "NUM_Z") d.num_z = static_cast<int>(n), got_z = true;
  }
  if (!got_x || !got_y || !got_z)
    throw std::runtime_error("the info file " + name.string() + " lacks NUM_X, NUM_Y or NUM_Z");
  return d;
}

std::vector<float> read_volume(const std::filesystem::path& name, const VolumeDims& dims) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(name, ec);
  if (ec) throw std::runtime_error("cannot read the volume " + name.string());
  const std::uintmax_t wanted = dims.voxels() * sizeof(float);
  if (size != wanted)
    throw std::runtime_error("the volume " + name.string() + " has " + std::to_string(size) + " bytes, its info file (" +
                             text(dims) + ") wants " + std::to_string(wanted));
  std::vector<float> values(dims.voxels());
  std::ifstream in(name, std::ios::binary);
  in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(wanted));
  if (!in) throw std::runtime_error("cannot read the volume " + name.string());
  return values;
}

SliceGeometry geometry_from_parameters(const std::filesystem::path& name) {
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  ZEF_PARAMETERS p;
  int return_status = 0;
  ZEF_READ_PARAMETERS(name.string(), return_status, p, status);
  if (return_status != 0 || status != STATUS_GOOD)
    throw std::runtime_error("the parameter file " + name.string() + " is not accepted (return status " +
                             std::to_string(return_status) + ")");
  SliceGeometry g;
  g.axis = p.ROTATION_AXIS_POSITION;
  g.start_y = p.START_VOXEL_2;
  // A horizontal axis exchanges directions 1 and 3 of the file.
  g.start_x = p.ROTATION_VERTICAL ? p.START_VOXEL_1 : p.START_VOXEL_3;
  g.num_bins = p.ROTATION_VERTICAL ? p.NUM_IMAGE_1 : p.NUM_IMAGE_2;
  if (p.HALF_ACQUISITION) {
    // The region lies in the frame of the joined lines.
    HalfAcquisition plan;
    const std::int32_t projections = (p.NUM_LAST_IMAGE - p.NUM_FIRST_IMAGE + p.FILE_INTERVAL) / p.FILE_INTERVAL;
    const std::string problem =
        zef_half_acquisition_plan(g.num_bins, projections, p.ANGLE_BETWEEN_PROJECTIONS, g.axis, plan);
    if (!problem.empty()) throw std::runtime_error("the parameter file " + name.string() + ": " + problem);
    g.num_bins = plan.joined_bins();
    g.axis = plan.joined_axis();
  }
  return g;
}

CompareResult compare_files(const std::filesystem::path& recon, const std::filesystem::path& truth,
                            const SliceGeometry& geometry) {
  const VolumeDims recon_dims = read_volume_info(recon.string() + ".info");
  const VolumeDims truth_dims = read_volume_info(truth.string() + ".info");
  if (!(recon_dims == truth_dims))
    throw std::runtime_error("the volumes differ in size: " + recon.string() + " is " + text(recon_dims) + ", " +
                             truth.string() + " is " + text(truth_dims));
  const auto r = read_volume(recon, recon_dims);
  const auto t = read_volume(truth, truth_dims);
  return compare_volumes(r, t, recon_dims, geometry);
}

std::string format_report(const CompareResult& result) {
  std::string s;
  char line[200];
  std::snprintf(line, sizeof line, "Voxels compared     %12zu\n", result.voxels_compared);
  s += line;
  std::snprintf(line, sizeof line, "Mean absolute error %12.5g cm^-1\n", result.mean_abs_error);
  s += line;
  std::snprintf(line, sizeof line, "Mean signed error   %12.5g cm^-1\n", result.mean_signed_error);
  s += line;
  std::snprintf(line, sizeof line, "Uniform regions (voxels at least %d voxels from another value):\n", REGION_MARGIN);
  s += line;
  s += "  true value     voxels  mean recon  deviation %\n";
  for (const RegionFigures& f : result.regions) {
    std::snprintf(line, sizeof line, "%12.5g %10zu %11.5g %12.3f\n", static_cast<double>(f.true_value), f.voxels,
                  f.mean_recon, f.deviation_percent);
    s += line;
  }
  if (result.regions.empty()) s += "  (none)\n";
  return s;
}

}  // namespace zef::phantom
