#include "formats/tiff/tiff_stack.hpp"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "formats/tiff/tiff_reader.hpp"

namespace zef {
namespace {

struct Pages {
  std::string file;
  std::vector<TiffPage> pages;
  // Open handles of FILE not in use, one for each thread that has read.
  std::mutex mutex;
  std::vector<std::unique_ptr<TiffPages>> idle;
};

class TiffStackSource final : public ProjectionSource {
 public:
  Pages projections, flats, darks;

  bool read(FrameKind kind, std::int64_t index, const FrameRegion& region, std::span<float> out,
            std::size_t stride, std::string& error) override {
    Pages& set = kind == FrameKind::projection ? projections : kind == FrameKind::flat ? flats : darks;
    const char* what = kind == FrameKind::projection ? "projection " : kind == FrameKind::flat ? "flat " : "dark ";
    if (index < 0 || std::size_t(index) >= set.pages.size() || region.x_first < 1 || region.y_first < 1 ||
        region.x_last > num_image_1 || region.y_last > num_image_2 || region.width() < 1 || region.height() < 1 ||
        std::size_t(region.width()) > stride ||
        out.size() < (std::size_t(region.height()) - 1) * stride + std::size_t(region.width())) {
      error = "ERROR: Problem reading " + std::string(what) + std::to_string(index + 1) + " from " + set.file +
              ": region outside the frame";
      return false;
    }
    std::unique_ptr<TiffPages> handle;
    {
      const std::lock_guard lock(set.mutex);
      if (!set.idle.empty()) {
        handle = std::move(set.idle.back());
        set.idle.pop_back();
      }
    }
    if (!handle) handle = TiffPages::open(set.file, error);
    const bool ok = handle && handle->read(set.pages[std::size_t(index)], region.x_first, region.y_first,
                                           region.x_last, region.y_last, out, stride, error);
    // A handle that failed is not used again.
    if (ok) {
      const std::lock_guard lock(set.mutex);
      set.idle.push_back(std::move(handle));
    }
    if (ok) return true;
    // "ERROR: <file>: <what>" names the frame as well.
    const std::string prefix = "ERROR: " + set.file + ": ";
    const std::string reason = error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
    error = "ERROR: Problem reading " + std::string(what) + std::to_string(index + 1) + " from " + set.file +
            " (" + reason + ")";
    return false;
  }
};

// The pages of FILE; with a WIDTH (not 0), each of WIDTH x HEIGHT pixels,
// else their size in WIDTH and HEIGHT.
bool open_pages(const std::string& file, const char* what, std::int32_t& width, std::int32_t& height, Pages& pages,
                std::string& error) {
  pages.file = file;
  std::int32_t w = 0, h = 0;
  if (!zef_tiff_page_list(file, pages.pages, w, h, error)) return false;
  if (width == 0) {
    width = w;
    height = h;
  } else if (w != width || h != height) {
    error = "ERROR: " + file + ": " + what + " of " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels, the projections of " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ProjectionSource> zef_open_tiff_stack(const std::string& file, const std::string& flats_file,
                                                      const std::string& darks_file, std::string& error) {
  auto source = std::make_unique<TiffStackSource>();
  std::int32_t width = 0, height = 0;
  if (!open_pages(file, "projections", width, height, source->projections, error)) return nullptr;
  source->num_image_1 = width;
  source->num_image_2 = height;
  source->num_projections = std::int64_t(source->projections.pages.size());
  source->layout = "multi-page TIFF";
  if (!flats_file.empty() && !open_pages(flats_file, "flats", width, height, source->flats, error)) return nullptr;
  if (!darks_file.empty() && !open_pages(darks_file, "darks", width, height, source->darks, error)) return nullptr;
  source->num_flats = std::int64_t(source->flats.pages.size());
  source->num_darks = std::int64_t(source->darks.pages.size());
  for (std::int64_t i = 0; i < source->num_projections; ++i) source->projection_positions.push_back(double(i));
  if (source->num_flats > 0) {
    source->flat_groups.push_back({0.0, {}});
    for (std::int64_t i = 0; i < source->num_flats; ++i) source->flat_groups[0].flats.push_back(i);
  }
  return source;
}

}  // namespace zef
