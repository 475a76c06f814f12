/*
 * Reads single-sample grayscale TIFF pages through libtiff into float buffers, one rectangular
 * 1-based region at a time. Each open installs handlers that keep libtiff's last error text per
 * thread, so error messages can quote it. select_page makes a page current and checks its sample
 * format, compression and size. read_selected then decodes only the strips or tiles that overlap
 * the region, converting each sample by the page layout. The free functions open the file anew for
 * each call, while TiffPages keeps one handle across reads. zef_tiff_page_list records each page's
 * directory offset so later reads can jump straight to it.
 */
#include "formats/tiff/tiff_reader.hpp"

#include <sys/stat.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace zef {
namespace {

// The largest strip or tile read at once.
constexpr tmsize_t MAX_BLOCK_BYTES = tmsize_t{1} << 30;

// thread_local, so readers on different threads do not overwrite each other's text, even though
// the handlers themselves are global to libtiff.
std::string& tiff_message() {
  thread_local std::string message;
  return message;
}

// Keeps only the latest error, cut to 511 characters; the module name is dropped.
void keep_message(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  (void)module;
  tiff_message() = text;
}

void ignore_warning(const char*, const char*, va_list) {}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

std::unique_ptr<TIFF, TiffCloser> open_tiff(const std::string& name, std::string& error) {
  // libtiff's handlers are process-wide and are set again on every open. The message is cleared so
  // that an older error is never quoted.
  TIFFSetErrorHandler(keep_message);
  TIFFSetWarningHandler(ignore_warning);
  tiff_message().clear();
  if (!zef_is_tiff_file(name)) {
    // Opened only to tell a file that cannot be opened from one with another signature.
    std::ifstream probe(name, std::ios::binary);
    error = "ERROR: " + name + ": " + (probe ? "not a TIFF file" : "cannot be opened: " + std::string(std::strerror(errno)));
    return nullptr;
  }
  // "m": no memory mapping, so that a file cut short gives an error, not a fault.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(name.c_str(), "rm"));
  if (!tif) error = "ERROR: " + name + ": not a readable TIFF file (" + tiff_message() + ")";
  return tif;
}

// The sample layout of the current page.
struct Layout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, format = SAMPLEFORMAT_UINT, samples = 1, planar = PLANARCONFIG_CONTIG;
};

template <typename T>
float element(const unsigned char* p) {
  // memcpy, because a sample inside a decoded buffer need not be aligned.
  T value;
  std::memcpy(&value, p, sizeof value);
  return static_cast<float>(value);
}

// Only layouts that select_page admits reach this point, so the default case is 32 bits: an IEEE
// real, or a signed or unsigned integer. A uint32 above 2^24 loses precision; for example,
// 16777217 becomes 16777216.
float convert(const Layout& l, const unsigned char* p) {
  switch (l.bits) {
    case 8: return l.format == SAMPLEFORMAT_INT ? element<std::int8_t>(p) : element<std::uint8_t>(p);
    case 16: return l.format == SAMPLEFORMAT_INT ? element<std::int16_t>(p) : element<std::uint16_t>(p);
    default:
      if (l.format == SAMPLEFORMAT_IEEEFP) return element<float>(p);
      return l.format == SAMPLEFORMAT_INT ? element<std::int32_t>(p) : element<std::uint32_t>(p);
  }
}

}  // namespace

// Accepts the four-byte headers of classic TIFF and BigTIFF, in either byte order.
bool zef_is_tiff_signature(std::string_view b) {
  return b.size() >= 4 && ((b.substr(0, 4) == std::string_view("II*\0", 4)) || b.substr(0, 4) == std::string_view("MM\0*", 4) ||
                           b.substr(0, 4) == std::string_view("II+\0", 4) || b.substr(0, 4) == std::string_view("MM\0+", 4));
}

bool zef_is_tiff_file(const std::string& name) {
  // Only a regular file is looked into: a pipe or device would lose the
  // bytes read here, and is read as a keyword-header image as before.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream in(name, std::ios::binary);
  char head[4] = {};
  // A file shorter than four bytes is not taken as TIFF.
  if (!in.read(head, 4)) return false;
  return zef_is_tiff_signature(std::string_view(head, 4));
}

bool zef_tiff_pages(const std::string& name, std::int32_t& pages, std::int32_t& width, std::int32_t& height,
                    std::string& error) {
  const auto tif = open_tiff(name, error);
  if (!tif) return false;
  // Page 1's size; a missing tag leaves 0, and values above INT32_MAX are clamped.
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  width = static_cast<std::int32_t>(std::min<std::uint32_t>(w, INT32_MAX));
  height = static_cast<std::int32_t>(std::min<std::uint32_t>(h, INT32_MAX));
  // Counting the directories walks the whole chain.
  pages = static_cast<std::int32_t>(std::min<tdir_t>(TIFFNumberOfDirectories(tif.get()), INT32_MAX));
  return true;
}

namespace {

// Makes page PAGE of the open file TIF (NAME) current and checks that its
// samples can be read and that it holds X_LAST x Y_LAST pixels; false with
// ERROR otherwise. With a DIRECTORY offset (not 0), the page is the one whose
// directory lies there.
bool select_page(TIFF* tif, const std::string& name, std::int32_t page, std::int32_t x_last, std::int32_t y_last,
                 Layout& l, std::string& error, std::uint64_t directory = 0) {
  const auto fail = [&](const std::string& what) {
    error = "ERROR: " + name + ": " + what;
    return false;
  };
  tiff_message().clear();
  // A known directory offset is reached directly, without walking the chain. The seek is skipped
  // when that directory is already current.
  if (directory != 0) {
    if (directory != TIFFCurrentDirOffset(tif) && TIFFSetSubDirectory(tif, directory) != 1)
      return fail("page " + std::to_string(page + 1) + " cannot be read (" + tiff_message() + ")");
  } else if (page != 0 && TIFFSetDirectory(tif, static_cast<tdir_t>(page)) != 1) {
    return fail("no page " + std::to_string(page + 1));
  }
  l = Layout{};
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height) != 1)
    return fail("no image size");
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  // Admits one sample per pixel holding 8, 16 or 32-bit integers or 32-bit IEEE reals. RGB pages
  // or 64-bit reals, for example, are refused here.
  const bool integer = l.format == SAMPLEFORMAT_UINT || l.format == SAMPLEFORMAT_INT;
  if (l.samples != 1 || !((integer && (l.bits == 8 || l.bits == 16 || l.bits == 32)) ||
                          (l.format == SAMPLEFORMAT_IEEEFP && l.bits == 32)))
    return fail("unsupported sample format (" + std::to_string(l.samples) + " samples of " +
                std::to_string(l.bits) + " bits, format " + std::to_string(l.format) +
                "); one sample of 8, 16 or 32-bit integers or 32-bit reals is read");
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // Refuses a compression that this libtiff has no codec for, before any strip is decoded.
  if (TIFFIsCODECConfigured(compression) != 1) return fail("unsupported compression " + std::to_string(compression));
  // Only the region's far corner is checked here; read_selected checks the near corner.
  if (x_last < 1 || y_last < 1 || std::uint32_t(x_last) > l.width || std::uint32_t(y_last) > l.height)
    return fail("the image is " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                " pixels, smaller than the region read (" + std::to_string(x_last) + " x " + std::to_string(y_last) +
                ")");
  return true;
}

// Opens page PAGE of NAME as select_page checks it; null with ERROR otherwise.
std::unique_ptr<TIFF, TiffCloser> open_page(const std::string& name, std::int32_t page, std::int32_t x_last,
                                            std::int32_t y_last, Layout& l, std::string& error,
                                            std::uint64_t directory = 0) {
  auto owner = open_tiff(name, error);
  if (owner && !select_page(owner.get(), name, page, x_last, y_last, l, error, directory)) owner.reset();
  return owner;
}

}  // namespace

bool zef_check_tiff(const std::string& name, std::int32_t page, std::int32_t width, std::int32_t height,
                    std::string& error) {
  Layout l;
  return open_page(name, page, width, height, l, error) != nullptr;
}

namespace {

// Reads the region of the current page of TIF (NAME), whose layout is L.
bool read_selected(TIFF* tif, const Layout& l, const std::string& name, std::int32_t x_first, std::int32_t y_first,
                   std::int32_t x_last, std::int32_t y_last, std::span<float> out, std::size_t stride,
                   std::string& error, bool* damaged) {
  const auto fail = [&](const std::string& what) {
    error = "ERROR: " + name + ": " + what;
    return false;
  };
  if (x_first < 1 || y_first < 1 || x_last < x_first || y_last < y_first) return fail("an empty region");
  // Bytes per sample: 1, 2 or 4, as select_page admits.
  const std::size_t bytes = l.bits / 8;
  const std::size_t width = std::size_t(x_last - x_first + 1);
  // The last row starts at (rows - 1) * stride. For example, rows 1..10, width 100 and stride 512
  // need 9 * 512 + 100 = 4708 floats.
  const std::size_t needed = std::size_t(y_last - y_first) * stride + width;
  if (out.size() < needed) return fail("the region does not fit the buffer");
  const std::uint32_t x0 = std::uint32_t(x_first - 1), x1 = std::uint32_t(x_last - 1);
  const std::uint32_t y0 = std::uint32_t(y_first - 1), y1 = std::uint32_t(y_last - 1);

  if (TIFFIsTiled(tif)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tile_bytes = TIFFTileSize(tif);
    // The tile size must equal tw * th * bytes, so the pixel indexing below stays inside the
    // buffer.
    if (tw == 0 || th == 0 || tile_bytes <= 0 || std::uint64_t(tw) * th * bytes != std::uint64_t(tile_bytes))
      return fail("bad tile size");
    if (tile_bytes > MAX_BLOCK_BYTES) return fail("tiles of more than 1 GiB");
    std::vector<unsigned char> buffer(static_cast<std::size_t>(tile_bytes));
    // Starts at the tile holding the first row and column; for example, y0 = 300 with th = 256
    // gives ty = 256. Every tile overlapping the region is visited row by row.
    for (std::uint32_t ty = y0 / th * th; ty <= y1; ty += th)
      for (std::uint32_t tx = x0 / tw * tw; tx <= x1; tx += tw) {
        const ttile_t tile = TIFFComputeTile(tif, tx, ty, 0, 0);
        // A whole tile is decoded even when only a few pixels are needed. DAMAGED tells the caller
        // that the file itself failed, not the request.
        if (TIFFReadEncodedTile(tif, tile, buffer.data(), tile_bytes) != tile_bytes) {
          if (damaged != nullptr) *damaged = true;
          return fail("tile " + std::to_string(tile) + " cannot be read (" + tiff_message() + ")");
        }
        // Copies only the tile's intersection with the region, so padding in edge tiles past the
        // image is never read.
        for (std::uint32_t y = std::max(ty, y0); y <= std::min(ty + th - 1, y1); ++y)
          for (std::uint32_t x = std::max(tx, x0); x <= std::min(tx + tw - 1, x1); ++x)
            out[std::size_t(y - y0) * stride + (x - x0)] =
                convert(l, buffer.data() + (std::size_t(y - ty) * tw + (x - tx)) * bytes);
      }
    return true;
  }

  std::uint32_t rows_per_strip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // A strip height of 0 becomes 1, and one beyond the image is clamped to its height.
  rows_per_strip = std::min(std::max<std::uint32_t>(rows_per_strip, 1), l.height);
  const std::size_t line = std::size_t(l.width) * bytes;
  // Computed in double so that the size product cannot overflow.
  if (double(line) * rows_per_strip > double(MAX_BLOCK_BYTES)) return fail("strips of more than 1 GiB");
  std::vector<unsigned char> buffer(line * rows_per_strip);
  for (std::uint32_t sy = y0 / rows_per_strip * rows_per_strip; sy <= y1; sy += rows_per_strip) {
    const tstrip_t strip = TIFFComputeStrip(tif, sy, 0);
    // The last strip may be shorter: with height 1000 and 64 rows per strip, the strip at 960
    // holds 40 rows.
    const std::uint32_t rows = std::min(rows_per_strip, l.height - sy);
    // Exactly that many bytes are asked for, so a short result means the data is missing.
    const tmsize_t want = static_cast<tmsize_t>(line * rows);
    if (TIFFReadEncodedStrip(tif, strip, buffer.data(), want) != want) {
      if (damaged != nullptr) *damaged = true;
      return fail("strip " + std::to_string(strip) + " cannot be read (" +
                  (tiff_message().empty() ? std::string("the file is cut short") : tiff_message()) + ")");
    }
    for (std::uint32_t y = std::max(sy, y0); y <= std::min(sy + rows - 1, y1); ++y)
      for (std::uint32_t x = x0; x <= x1; ++x)
        out[std::size_t(y - y0) * stride + (x - x0)] = convert(l, buffer.data() + std::size_t(y - sy) * line + x * bytes);
  }
  return true;
}

bool read_region(const std::string& name, std::int32_t page, std::uint64_t directory, std::int32_t x_first,
                 std::int32_t y_first, std::int32_t x_last, std::int32_t y_last, std::span<float> out,
                 std::size_t stride, std::string& error, bool* damaged) {
  // Cleared first, so failing to open or check the page leaves DAMAGED false; only decoding
  // failures set it.
  if (damaged != nullptr) *damaged = false;
  Layout l;
  // The file is opened afresh for each call and closed on return.
  const auto owner = open_page(name, page, x_last, y_last, l, error, directory);
  return owner && read_selected(owner.get(), l, name, x_first, y_first, x_last, y_last, out, stride, error, damaged);
}

}  // namespace

// Keeps the libtiff type out of the header.
struct TiffPages::Handle {
  std::unique_ptr<TIFF, TiffCloser> tif;
};

TiffPages::TiffPages(std::string name) : name_(std::move(name)), handle_(std::make_unique<Handle>()) {}
TiffPages::~TiffPages() = default;

// Returns null with ERROR when the file cannot be opened as TIFF.
std::unique_ptr<TiffPages> TiffPages::open(const std::string& name, std::string& error) {
  auto pages = std::unique_ptr<TiffPages>(new TiffPages(name));
  pages->handle_->tif = open_tiff(name, error);
  if (!pages->handle_->tif) return nullptr;
  return pages;
}

bool TiffPages::read(const TiffPage& page, std::int32_t x_first, std::int32_t y_first, std::int32_t x_last,
                     std::int32_t y_last, std::span<float> out, std::size_t stride, std::string& error,
                     bool* damaged) {
  if (damaged != nullptr) *damaged = false;
  // Reuses the one open handle. select_page moves it to the requested page, so calls on one
  // TiffPages must not overlap.
  TIFF* tif = handle_->tif.get();
  Layout l;
  return select_page(tif, name_, page.index, x_last, y_last, l, error, page.directory) &&
         read_selected(tif, l, name_, x_first, y_first, x_last, y_last, out, stride, error, damaged);
}

bool zef_read_tiff_region(const std::string& name, std::int32_t page, std::int32_t x_first, std::int32_t y_first,
                          std::int32_t x_last, std::int32_t y_last, std::span<float> out, std::size_t stride,
                          std::string& error, bool* damaged) {
  // With directory 0, the page is found by its index along the directory chain.
  return read_region(name, page, 0, x_first, y_first, x_last, y_last, out, stride, error, damaged);
}

bool zef_read_tiff_page(const std::string& name, const TiffPage& page, std::int32_t x_first, std::int32_t y_first,
                        std::int32_t x_last, std::int32_t y_last, std::span<float> out, std::size_t stride,
                        std::string& error, bool* damaged) {
  // With an offset from zef_tiff_page_list, the page's directory is reached directly.
  return read_region(name, page.index, page.directory, x_first, y_first, x_last, y_last, out, stride, error,
                     damaged);
}

bool zef_tiff_page_list(const std::string& name, std::vector<TiffPage>& pages, std::int32_t& width,
                        std::int32_t& height, std::string& error) {
  pages.clear();
  Layout first;
  // A 1 x 1 region checks page 1's format and compression, not its size.
  const auto owner = open_page(name, 0, 1, 1, first, error);
  if (!owner) return false;
  TIFF* tif = owner.get();
  width = static_cast<std::int32_t>(std::min<std::uint32_t>(first.width, INT32_MAX));
  height = static_cast<std::int32_t>(std::min<std::uint32_t>(first.height, INT32_MAX));
  // Page 1 is already current, so each pass records the current page before advancing.
  do {
    const auto index = static_cast<std::int32_t>(pages.size());
    std::uint32_t w = 0, h = 0;
    // Every page must match page 1's size. Later pages' sample formats are checked only when they
    // are read.
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1 ||
        w != first.width || h != first.height) {
      error = "ERROR: " + name + ": page " + std::to_string(index + 1) + " is " + std::to_string(w) + " x " +
              std::to_string(h) + " pixels, page 1 " + std::to_string(first.width) + " x " +
              std::to_string(first.height);
      return false;
    }
    // Indices are int32, so the list stops before they overflow.
    if (pages.size() == std::size_t(INT32_MAX)) {
      error = "ERROR: " + name + ": more pages than the run can take";
      return false;
    }
    // The directory offset is stored so that select_page can later reach this page directly.
    pages.push_back({index, static_cast<std::uint64_t>(TIFFCurrentDirOffset(tif))});
    // Cleared so that any message after the loop comes only from the last TIFFReadDirectory.
    tiff_message().clear();
  } while (TIFFReadDirectory(tif) == 1);
  // The end of the list, or a directory that cannot be read (a loop, a file
  // cut short): the latter is damage, not the end.
  if (!tiff_message().empty()) {
    // pages.size() + 1 is the 1-based number of the page whose directory failed.
    error = "ERROR: " + name + ": the directory of page " + std::to_string(pages.size() + 1) +
            " cannot be read (" + tiff_message() + ")";
    return false;
  }
  return true;
}

}  // namespace zef
