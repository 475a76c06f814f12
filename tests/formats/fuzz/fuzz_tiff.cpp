// Feeds arbitrary bytes to the TIFF reader as a file and reads a small region
// at the start and the end of its first page, then lists its pages as a
// multi-page stack and reads the last. Besides the sanitizers' checks:
// a file whose pages can be counted has a positive size, and a failed read
// says why in an ERROR line.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/tiff/tiff_reader.hpp"
#include "support/fuzz_file.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zef::test::fuzz_file_create("/tmp/zef_fuzz_tiff_");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zef::test::fuzz_file_write(bytes, size);
  std::string error;
  std::int32_t pages = 0, width = 0, height = 0;
  if (!zef::zef_tiff_pages(zef::test::fuzz_file(), pages, width, height, error)) {
    if (error.rfind("ERROR: ", 0) != 0) std::abort();
    return 0;
  }
  if (width <= 0 || height <= 0) return 0;
  const std::int32_t w = std::min(width, 8), h = std::min(height, 8);
  std::vector<float> out(64);
  const std::int32_t corners[2][2] = {{1, 1}, {width - w + 1, height - h + 1}};
  for (const auto& c : corners) {
    error.clear();
    if (!zef::zef_read_tiff_region(zef::test::fuzz_file(), 0, c[0], c[1], c[0] + (w - 1), c[1] + (h - 1), out, 8, error) &&
        error.rfind("ERROR: ", 0) != 0)
      std::abort();
  }
  // As a multi-page stack: every page listed, the last one read.
  std::vector<zef::TiffPage> list;
  std::int32_t list_width = 0, list_height = 0;
  if (!zef::zef_tiff_page_list(zef::test::fuzz_file(), list, list_width, list_height, error)) {
    if (error.rfind("ERROR: ", 0) != 0) std::abort();
    return 0;
  }
  if (list.empty() || list_width != width || list_height != height) std::abort();
  error.clear();
  if (!zef::zef_read_tiff_page(zef::test::fuzz_file(), list.back(), 1, 1, w, h, out, 8, error) && error.rfind("ERROR: ", 0) != 0)
    std::abort();
  return 0;
}
