#include "recon/angles.hpp"

namespace zef {
namespace {

thread_local std::span<const double> t_angles;

}  // namespace

ProjectionAngles::ProjectionAngles(std::span<const double> radians) : previous_(t_angles) { t_angles = radians; }

ProjectionAngles::~ProjectionAngles() { t_angles = previous_; }

std::span<const double> zef_projection_angles() { return t_angles; }

}  // namespace zef
