/*
 * Keeps the single set of reconstruction hooks that every caller shares.
 */
#include "recon/hooks.hpp"

namespace zef {

ReconHooks& zef_recon_hooks() {
  // Built on the first call; every later call returns this same object.
  static ReconHooks hooks;
  return hooks;
}

}  // namespace zef
