// Opening files by name and reading a region of a raw two-dimensional array
// from a file, converting every element to a 32-bit real. These routines
// follow the status convention; the streams underneath are those of
// input/streams.hpp.
//
// Raw array layout: from the 1-based byte position START_BYTE on, the file
// holds an XNUMIN by YNUMIN array, first index fastest, without gaps, in the
// machine's byte order unless BYTE_SWAP is true. Regions are given in the
// file array's 1-based element numbers, inclusive. The region always lands at
// the start of DATA (an XMAXDAT by YMAXDAT array, first index fastest), in
// elements 1..XNUMDAT by 1..YNUMDAT.
//
// With X_REVERSE (Y_REVERSE) the stored array is taken as mirrored in that
// direction: the region names columns (rows) of the mirrored array.
//
// Whole rows are read, once, in file order, as if through the caller's work
// buffer of BUFFER_SIZE elements: refills of BUFFER_SIZE elements (the last one
// shorter), nothing beyond the last row of the region. A refill that comes up
// short prints the stream layer's "bytes input instead of" line for that
// refill, and the elements of the refills before it are stored. The reads
// themselves are made in larger blocks of whole refills. No heap memory is
// allocated.
//
// Failures, as status values: file module (180000 +) 1 and 2 for array
// dimensions (XMAXDAT, YMAXDAT, or DATA too short for them), 5 and 6 for the
// region (also when it does not fit in DATA), 17 and 18 for XNUMIN, YNUMIN,
// the region's start, the binning, START_BYTE or the buffer size; 9999 when
// transposition or binning is asked for (with the message
// "ERROR: Re-binning, transposing on input not yet implemented"); and 11005
// when a read of pixel data did not deliver every byte, in which case XNUMDAT
// and YNUMDAT are not set and DATA holds what was stored before the failure.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "io/status.hpp"

namespace zef {

// Opens FILE_NAME (blank-padded) in MODE: "READ", "WRITE", "READ_ASCII" or
// "WRITE_ASCII" (upper case, trailing blanks ignored). A blank name gives
// 180033, any other mode 180017. Otherwise RETSTAT and FILE_ID are those of
// FIO_FILEOPENC and the status stays good whatever RETSTAT is.
void FIO_FILEOPEN(std::string_view file_name, std::string_view mode, int& retstat, int& file_id,
                  Status& status);

// 32-bit IEEE reals.
void FIO_INP_2DR4(int file_id, bool byte_swap, bool x_reverse, bool y_reverse, bool transpose,
                  int xnumin, int ynumin, int xstrelm, int ystrelm, int xendelm, int yendelm,
                  int xbin, int ybin, std::int64_t start_byte, int buffer_size,
                  std::span<float> buffer, int xmaxdat, int ymaxdat, int& xnumdat, int& ynumdat,
                  std::span<float> data, Status& status);

// 16-bit integers, signed or unsigned.
void FIO_INP_2DI2(int file_id, bool byte_swap, bool is_signed, bool x_reverse, bool y_reverse,
                  bool transpose, int xnumin, int ynumin, int xstrelm, int ystrelm, int xendelm,
                  int yendelm, int xbin, int ybin, std::int64_t start_byte, int buffer_size,
                  std::span<std::int16_t> buffer, int xmaxdat, int ymaxdat, int& xnumdat,
                  int& ynumdat, std::span<float> data, Status& status);

// 32-bit integers, signed or unsigned, rounded to the nearest real.
void FIO_INP_2DI4(int file_id, bool byte_swap, bool is_signed, bool x_reverse, bool y_reverse,
                  bool transpose, int xnumin, int ynumin, int xstrelm, int ystrelm, int xendelm,
                  int yendelm, int xbin, int ybin, std::int64_t start_byte, int buffer_size,
                  std::span<std::int32_t> buffer, int xmaxdat, int ymaxdat, int& xnumdat,
                  int& ynumdat, std::span<float> data, Status& status);

}  // namespace zef
