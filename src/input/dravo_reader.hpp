// Reading one image from a keyword-header (DRAVO) image file.
//
// File layout: anything up to the first "{" is skipped; then a header of
// "keyword = value ;" entries closed by "}"; the pixel array starts two bytes
// after the "}" (the byte right after it is skipped). A file may hold several
// header-and-data sections; the reader wants the one whose "Image" is 1, and
// looks for the next section's "{" from the end of a header on, through the
// data bytes. Headers are read in 1024-byte blocks from the start of the file;
// the last block may be short.
//
// Keywords (matched in any case) and values: bytes below '"' (and, being
// compared as signed bytes, those of 0x80 and above) before the first byte of
// a keyword or value are skipped; from there on every byte up to the
// terminator belongs to it, blanks included. A keyword ends at "=", a value at
// ";" or "!". A "}" met while reading a keyword ends the header. Keywords keep
// 64 characters and values 132; the rest is dropped. Known keywords: IMAGE,
// SIZE (1 or more: further sections may follow), DIM_1, DIM_2 (integers),
// DATATYPE, BYTEORDER (LOWBYTEFIRST or HIGHBYTEFIRST) and COMPRESSION (NONE or
// NOSPECIFICVALUE); word values are compared in upper case, trailing blanks
// ignored, inner blanks significant.
//
// The element type and byte order persist from one call to the next: a file
// whose header lacks DATATYPE or BYTEORDER is read with those of the most
// recent file that had them. At program start no element type is known and
// the byte order is low byte first.
#pragma once

#include <span>
#include <string_view>

#include "io/status.hpp"

namespace zef {

// Reads the region XSTRELM..XENDELM by YSTRELM..YENDELM (1-based, inclusive,
// in the stored array's numbers) of image 1 of FILE_NAME (blank-padded) into
// elements 1..XNUMDAT by 1..YNUMDAT of DATA, an XMAXDAT by YMAXDAT real array.
//
// RETSTAT: 0 after a normal open and close, the open's return code when the
// open failed (status 1000), 6 when the stored array is smaller than the
// region, the close's code when the close failed (status 1016). Header
// problems write their warning lines and return with status good, RETSTAT 0
// and DATA, XNUMDAT and YNUMDAT untouched. Bad array or region arguments give
// the file module's errors 1, 2, 5 and 6 (5 and 6 after a line on standard
// output giving the three values). A blank name returns with the open's
// status 180033. Pixel read failures are those of the raw region readers.
void ZEF_IN_DRAVO(int xmaxdat, int ymaxdat, int xstrelm, int ystrelm, int xendelm, int yendelm,
                  std::string_view file_name, int& retstat, int& xnumdat, int& ynumdat,
                  std::span<float> data, Status& status);

namespace detail {

// Forgets the element type and byte order kept between calls, as at program start.
void dravo_reset_state();

// The element type and byte order that a file whose header does not name them
// is read with: those named by the last file read before it on the same
// thread. Each thread keeps its own.
struct DravoCarried {
  int element_bytes = 0;  // 0: no file has named a type yet
  bool element_signed = false;
  bool element_real = false;
  bool high_byte_first = false;
  bool operator==(const DravoCarried&) const = default;
};
DravoCarried dravo_carried();
void dravo_set_carried(const DravoCarried& carried);

// True when the thread's last ZEF_IN_DRAVO call found both the type and the
// byte order in its own file, so that neither its outcome nor the values it
// leaves behind depended on the values it started with.
bool dravo_last_read_named_both();

}  // namespace detail
}  // namespace zef
