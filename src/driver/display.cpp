#include "driver/display.hpp"

#include <cstdio>
#include <vector>

#include "gs/gs.hpp"
#include "recon/hooks.hpp"

namespace zef {
namespace {

// Sinograms shown since the display was opened: the pass of the next one.
int g_sinograms_shown = 0;

// Axis values i - 0.5 for i = 1 .. N: the centres of unit-wide bins.
std::vector<float> centres(std::int32_t n) {
  std::vector<float> axis(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < axis.size(); ++i) axis[i] = static_cast<float>(i) + 0.5f;
  return axis;
}

}  // namespace

void zef_display_sinogram(std::int32_t /*slice*/, std::int32_t num_bins, std::int32_t num_projections,
                          std::span<const float> sinogram, Status& status) {
  if (!st_enter(status, "Subroutine ZEF_DISPLAY_SINOGRAM V0.1")) return;
  // The axes hold every bin and projection, so a sinogram of any size is shown whole.
  const std::vector<float> bins = centres(num_bins);
  const std::vector<float> projections = centres(num_projections);
  std::printf("Displaying sinogram\n");
  std::fflush(stdout);
  GS_PLOT(num_bins, num_projections, sinogram, bins, projections, 1, 1, num_bins, num_projections,
          "First Sinogram of pass", "Bins", "Projections", "Absorption", status);
  char name[48];
  std::snprintf(name, sizeof name, "sinogram_pass_%02d.png", ++g_sinograms_shown);
  gs_set_page_name(name);
  GS_UPDATE(status);
}

void zef_display_slice(std::int32_t slice, std::int32_t num_x, std::int32_t num_y, std::span<const float> values,
                       Status& status) {
  if (!st_enter(status, "Subroutine ZEF_DISPLAY_SLICE V0.1")) return;
  const std::vector<float> x_axis = centres(num_x);
  const std::vector<float> y_axis = centres(num_y);
  char title[32];
  std::snprintf(title, sizeof title, "Slice %6d", slice);
  GS_PLOT(num_x, num_y, values, x_axis, y_axis, 1, 1, num_x, num_y, title, "X-axis", "Y-axis", "Absorption", status);
  char name[48];
  std::snprintf(name, sizeof name, "slice_%05d.png", slice);
  gs_set_page_name(name);
  GS_UPDATE(status);
}

void zef_display_open(Status& status) {
  if (!st_enter(status, "Subroutine ZEF_DISPLAY_OPEN V0.1")) return;
  g_sinograms_shown = 0;
  GS_OPEN_GRAPHICS(status);
  GS_SET_LUTCHOICE(4, 200, status);
  GS_COLOURS(status);
  ReconHooks& hooks = zef_recon_hooks();
  hooks.show_sinogram = zef_display_sinogram;
  hooks.show_slice = zef_display_slice;
}

void zef_display_close(Status& status) {
  ReconHooks& hooks = zef_recon_hooks();
  hooks.show_sinogram = nullptr;
  hooks.show_slice = nullptr;
  GS_CLOSE_GRAPHICS(status);
  // A run that failed leaves no unfinished PostScript file behind.
  if (status != STATUS_GOOD) gs_abandon_postscript();
}

}  // namespace zef
