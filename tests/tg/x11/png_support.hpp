// Reading PNG files back, for the tests of the off-screen workstation.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zef::test {

// A width of 0 marks a failed read, and then the pixel list is empty.
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row from the top
  bool ok() const { return width > 0; }
  std::uint32_t at(int x, int y) const {
    // The caller keeps 0 <= x < width and 0 <= y < height, since the index is y * width + x with
    // no check.
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

inline PngImage read_png(const std::string& path) {
  PngImage image;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  // On failure, width stays 0, so ok() is false; the surface is still destroyed below.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    // Cairo gives the stride in bytes and rows may be padded, so this is the row length in 32-bit
    // words.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // The mask drops cairo's top (alpha or unused) byte, leaving 0xRRGGBB.
        image.pixels.push_back(data[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                                    static_cast<std::size_t>(x)] &
                               0xFFFFFFu);
      }
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace zef::test
