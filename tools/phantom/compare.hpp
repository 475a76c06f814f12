// Comparing a reconstructed volume with the true volume of a phantom data set.
//
// Both volumes are raw 32-bit reals in the machine's byte order, one record of
// NUM_X x NUM_Y values per slice (x fastest), with an info file beside each
// ("<volume>.info", lines "NUM_X = ", "NUM_Y = ", "NUM_Z = ").
//
// Only voxels inside the disc of radius min(A, W - A) - 2 around the rotation
// axis (A, A) are looked at, W the number of detector bins: the margin keeps
// the comparison away from the edge of the reconstructable field.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zef::phantom {

struct VolumeDims {
  int num_x = 0;
  int num_y = 0;
  int num_z = 0;
  std::size_t voxels() const {
    return static_cast<std::size_t>(num_x) * static_cast<std::size_t>(num_y) * static_cast<std::size_t>(num_z);
  }
  friend bool operator==(const VolumeDims&, const VolumeDims&) = default;
};

// Where the slice region lies: absolute voxel numbers of its first column and
// row, the rotation axis position and the detector bins.
struct SliceGeometry {
  int start_x = 1;
  int start_y = 1;
  double axis = 0.0;
  int num_bins = 0;
};

// A set of voxels with one true value, each at least REGION_MARGIN voxels
// (in x and in y, within its slice) from any voxel of another true value.
struct RegionFigures {
  float true_value = 0.0f;
  std::size_t voxels = 0;
  double mean_recon = 0.0;
  double deviation_percent = 0.0;  // 100 * (mean_recon - true_value) / true_value
};

struct CompareResult {
  std::size_t voxels_compared = 0;  // in the disc where the truth is not zero
  double mean_abs_error = 0.0;
  double mean_signed_error = 0.0;   // reconstruction minus truth
  std::vector<RegionFigures> regions;  // by increasing true value; zero truth left out
};

inline constexpr int REGION_MARGIN = 3;

// Compares RECON with TRUTH, both of DIMS. Throws std::invalid_argument when a
// volume does not hold DIMS.voxels() values.
CompareResult compare_volumes(std::span<const float> recon, std::span<const float> truth, const VolumeDims& dims,
                              const SliceGeometry& geometry);

// The dimensions in the info file NAME; throws std::runtime_error when it
// cannot be read or lacks a count.
VolumeDims read_volume_info(const std::filesystem::path& name);

// The values of the raw volume NAME, which must hold exactly DIMS; throws
// std::runtime_error otherwise.
std::vector<float> read_volume(const std::filesystem::path& name, const VolumeDims& dims);

// The slice geometry of a reconstruction from its parameter file (after the
// exchange of directions 1 and 3 that a horizontal axis brings); throws
// std::runtime_error when the file is not accepted.
SliceGeometry geometry_from_parameters(const std::filesystem::path& name);

// Reads both volumes through their info files and compares them; throws
// std::runtime_error with a message naming both sizes when they differ.
CompareResult compare_files(const std::filesystem::path& recon, const std::filesystem::path& truth,
                            const SliceGeometry& geometry);

// The report zef_compare prints.
std::string format_report(const CompareResult& result);

}  // namespace zef::phantom
