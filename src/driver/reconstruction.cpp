#include "driver/reconstruction.hpp"

#include "io/messages.hpp"

namespace zef {

void ZEF_RECONSTRUCTION(ZEF_PARAMETERS& parameters, Status& status) {
  constexpr std::string_view position = "Subroutine ZEF_RECONSTRUCTION V0.17";
  if (!st_enter(status, position)) return;
  (void)parameters;
  // This version reads and checks the parameter file only; the passes over
  // the projections are not built yet. Say so and fail, so that no script
  // takes the run for a finished volume.
  IO_WRITE("ERROR: This version of ZEF_DAREZ cannot reconstruct yet: no volume written", status);
  st_fail(status, ST_MOD_ZEF, ST_OTHER, position);
}

}  // namespace zef
