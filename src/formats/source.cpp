/*
 * Holds the single process-wide projection source pointer; neither function owns or frees it.
 */
#include "formats/source.hpp"

namespace zef {
namespace {
ProjectionSource* active_source = nullptr;
}

ProjectionSource* zef_projection_source() { return active_source; }
void zef_set_projection_source(ProjectionSource* source) { active_source = source; }

}  // namespace zef
