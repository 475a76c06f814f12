// Projections taken at angles of their own (irregular steps, gaps, a list
// read from the input) instead of START_ANGLE + (i-1) ANGLE_STEP.
//
// While a ProjectionAngles object lives, every back-projection started from
// the same thread (the kernels, ZEF_RECON_SLICES and the oversampled paths)
// takes projection i (1-based) at RADIANS[i-1], and ignores its start angle
// and angle step. The list must hold one angle for each projection of every
// such call. The kernels read it on the calling thread before they share the
// rows among their threads, so the slices still do not depend on the number
// of threads. Objects nest: the innermost list is in force, and the one
// before comes back when it ends. The list is not copied: it must outlive
// the object.
//
// With no object alive the angles are evenly spaced as before: the running
// sum of the step in double precision for the kernels and in single
// precision for the oversampled paths. A list that holds exactly those values
// gives the same slices bit for bit.
#pragma once

#include <span>

namespace zef {

class ProjectionAngles {
 public:
  explicit ProjectionAngles(std::span<const double> radians);
  ~ProjectionAngles();
  ProjectionAngles(const ProjectionAngles&) = delete;
  ProjectionAngles& operator=(const ProjectionAngles&) = delete;

 private:
  std::span<const double> previous_;
};

// The list in force on this thread; empty when the angles are evenly spaced.
std::span<const double> zef_projection_angles();

}  // namespace zef
