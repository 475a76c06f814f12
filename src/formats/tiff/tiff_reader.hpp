// Reading part of one page of a TIFF file: 8, 16 and 32-bit integers and
// 32-bit reals, one sample per pixel, in strips or tiles, with any codec the
// system's libtiff knows (none, LZW, Deflate, ...). Only the strips or tiles
// that hold the asked rows are read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

// True when NAME is a regular file that begins with a TIFF or BigTIFF
// signature.
bool zef_is_tiff_file(const std::string& name);

// True when BYTES begin with a TIFF or BigTIFF signature.
bool zef_is_tiff_signature(std::string_view bytes);

// Reads columns X_FIRST..X_LAST and rows Y_FIRST..Y_LAST (1-based,
// inclusive, row 1 the file's first) of page PAGE (0-based) of NAME into
// OUT, row r of the region at OUT[r * STRIDE]. False with ERROR (one line
// naming the file) when the file is not a TIFF, is damaged or truncated,
// holds an unsupported sample format, or is smaller than the region. DAMAGED,
// when given, is set when the file opened and described its pixels but a
// strip or tile of the region could not be read.
bool zef_read_tiff_region(const std::string& name, std::int32_t page, std::int32_t x_first, std::int32_t y_first,
                          std::int32_t x_last, std::int32_t y_last, std::span<float> out, std::size_t stride,
                          std::string& error, bool* damaged = nullptr);

// Checks that page PAGE of NAME is a TIFF image of at least WIDTH x HEIGHT
// pixels whose samples can be read; false with ERROR otherwise.
bool zef_check_tiff(const std::string& name, std::int32_t page, std::int32_t width, std::int32_t height,
                    std::string& error);

// A page of a multi-page file: its index (0-based) and where its directory
// lies, so that it is found without walking the pages before it.
struct TiffPage {
  std::int32_t index = 0;
  std::uint64_t directory = 0;
};

// Every page of NAME, each of the size of the first (WIDTH x HEIGHT) and of a
// sample format that can be read (checked on the first); false with ERROR
// naming the first page that differs or whose directory cannot be read.
bool zef_tiff_page_list(const std::string& name, std::vector<TiffPage>& pages, std::int32_t& width,
                        std::int32_t& height, std::string& error);

// As zef_read_tiff_region, for a page of the list above.
bool zef_read_tiff_page(const std::string& name, const TiffPage& page, std::int32_t x_first, std::int32_t y_first,
                        std::int32_t x_last, std::int32_t y_last, std::span<float> out, std::size_t stride,
                        std::string& error, bool* damaged = nullptr);

// A file held open to read its listed pages one after another: the library
// keeps what it learnt of the file's directories, so each page is found at
// once. One thread at a time.
class TiffPages {
 public:
  // Null with ERROR when NAME is not a readable TIFF file.
  static std::unique_ptr<TiffPages> open(const std::string& name, std::string& error);
  ~TiffPages();
  TiffPages(const TiffPages&) = delete;
  TiffPages& operator=(const TiffPages&) = delete;
  // As zef_read_tiff_page.
  bool read(const TiffPage& page, std::int32_t x_first, std::int32_t y_first, std::int32_t x_last,
            std::int32_t y_last, std::span<float> out, std::size_t stride, std::string& error,
            bool* damaged = nullptr);

 private:
  struct Handle;
  explicit TiffPages(std::string name);
  std::string name_;
  std::unique_ptr<Handle> handle_;
};

// The number of pages of NAME and the size of the first, or false with ERROR.
bool zef_tiff_pages(const std::string& name, std::int32_t& pages, std::int32_t& width, std::int32_t& height,
                    std::string& error);

}  // namespace zef
