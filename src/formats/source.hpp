// Projections, flats and darks that come from a container file (HDF5, a
// multi-page image) instead of one keyword-header file per image.
//
// A source answers two questions: "the rows y0..y1 (and columns x0..x1) of
// frame i, as floats" and "which frames are projections, flats and darks".
// Sinogram creation asks only this interface and never opens a file itself.
//
// Image geometry is the program's: a frame is NUM_IMAGE_1 columns (first
// index, fastest) by NUM_IMAGE_2 rows; regions are 1-based and inclusive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zef {

enum class FrameKind { projection, flat, dark };

struct FrameRegion {
  std::int32_t x_first, y_first, x_last, y_last;
  std::int32_t width() const { return x_last - x_first + 1; }
  std::int32_t height() const { return y_last - y_first + 1; }
};

class ProjectionSource {
 public:
  virtual ~ProjectionSource() = default;

  std::int32_t num_image_1 = 0;
  std::int32_t num_image_2 = 0;
  std::int64_t num_projections = 0;
  std::int64_t num_flats = 0;
  std::int64_t num_darks = 0;
  // One angle per projection in radians, when the file gives them.
  std::optional<std::vector<double>> angles;
  // The flats in groups taken together, each at its position in the scan
  // (the mean place of its frames in the acquisition), in scan order; and
  // the position of each projection. A projection between two groups is
  // corrected with the averages of the two, interpolated by position; before
  // the first or after the last group, with that group alone.
  struct FlatGroup {
    double position = 0.0;
    std::vector<std::int64_t> flats;  // indices among the flats
  };
  std::vector<FlatGroup> flat_groups;
  std::vector<double> projection_positions;
  // "DXchange" or "NXtomo", and what the run says about the input.
  std::string layout;

  // Reads REGION of frame INDEX (0-based within KIND) into OUT, row r of the
  // region at OUT[r * STRIDE]. False with ERROR (one line naming the file and
  // dataset) when the frame cannot be read.
  virtual bool read(FrameKind kind, std::int64_t index, const FrameRegion& region, std::span<float> out,
                    std::size_t stride, std::string& error) = 0;
};

// The source in force for this process's run; null when the projections are
// numbered files. The driver keeps the source alive while it is set.
ProjectionSource* zef_projection_source();
void zef_set_projection_source(ProjectionSource* source);

}  // namespace zef
