#include "phantom/tiff_writer.hpp"

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace zef::phantom {

void write_tiff_image(const std::string& name, int dim_1, int dim_2, const std::vector<double>& pixels,
                      bool float_pixels) {
  TIFF* tif = TIFFOpen(name.c_str(), "w");
  if (tif == nullptr) throw std::runtime_error("cannot write " + name);
  const auto w = static_cast<std::uint32_t>(dim_1);
  const auto h = static_cast<std::uint32_t>(dim_2);
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) == 1 && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) == 1 &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1}) == 1 &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(float_pixels ? 32 : 16)) == 1 &&
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, float_pixels ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT) == 1 &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
  if (float_pixels) {
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) == 1 &&
         TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u) == 1 && TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u) == 1;
    std::vector<float> tile(16 * 16);
    for (std::uint32_t ty = 0; ok && ty < h; ty += 16)
      for (std::uint32_t tx = 0; ok && tx < w; tx += 16) {
        for (std::uint32_t y = 0; y < 16; ++y)
          for (std::uint32_t x = 0; x < 16; ++x)
            tile[y * 16 + x] = (ty + y < h && tx + x < w)
                                   ? static_cast<float>(pixels[std::size_t(ty + y) * w + (tx + x)])
                                   : 0.0f;
        ok = TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
      }
  } else {
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1 &&
         TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3u) == 1;
    std::vector<std::uint16_t> row(w);
    for (std::uint32_t y = 0; ok && y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) row[x] = static_cast<std::uint16_t>(pixels[std::size_t(y) * w + x]);
      ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
  }
  ok = ok && TIFFFlush(tif) == 1;
  TIFFClose(tif);
  if (!ok) throw std::runtime_error("cannot write " + name);
}

}  // namespace zef::phantom
