#include "input/raw_readers.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "input/streams.hpp"
#include "io/messages.hpp"
#include "io/tokens.hpp"

namespace zef {
namespace {

struct ModeWord {
  std::string_view word;
  int code;
};

constexpr std::array mode_words = {
    ModeWord{"READ", FIO_MODE_READ},
    ModeWord{"WRITE", FIO_MODE_WRITE},
    ModeWord{"READ_ASCII", FIO_MODE_READ_ASCII},
    ModeWord{"WRITE_ASCII", FIO_MODE_WRITE_ASCII},
};

// The arguments of a region read, as the public routines receive them.
struct RegionRequest {
  int file_id;
  bool byte_swap;
  bool is_signed;
  bool x_reverse;
  bool y_reverse;
  bool transpose;
  int xnumin;
  int ynumin;
  int xstrelm;
  int ystrelm;
  int xendelm;
  int yendelm;
  int xbin;
  int ybin;
  std::int64_t start_byte;
  int buffer_size;
  int xmaxdat;
  int ymaxdat;
};

// The first argument fault in the documented order of checks, as a file module
// kind code; 0 when there is none.
Status argument_fault(const RegionRequest& r, std::size_t buffer_elements, std::size_t data_elements) {
  if (r.xmaxdat < 1) return ST_ARRAY_DIM1;
  if (r.ymaxdat < 1) return ST_ARRAY_DIM2;
  if (data_elements < static_cast<std::size_t>(r.xmaxdat)) return ST_ARRAY_DIM1;
  if (data_elements / static_cast<std::size_t>(r.xmaxdat) < static_cast<std::size_t>(r.ymaxdat))
    return ST_ARRAY_DIM2;
  if (r.xnumin < 1) return ST_INT_RANGE_DIM1;
  if (r.ynumin < 1) return ST_INT_RANGE_DIM2;
  if (r.xstrelm < 1) return ST_INT_RANGE_DIM1;
  if (r.ystrelm < 1) return ST_INT_RANGE_DIM2;
  if (r.xendelm > r.xnumin) return ST_REGION_DIM1;
  if (r.yendelm > r.ynumin) return ST_REGION_DIM2;
  if (r.xstrelm > r.xendelm) return ST_REGION_DIM1;
  if (r.ystrelm > r.yendelm) return ST_REGION_DIM2;
  if (r.xbin < 1) return ST_INT_RANGE_DIM1;
  if (r.ybin < 1) return ST_INT_RANGE_DIM2;
  if (r.start_byte < 1) return ST_INT_RANGE_DIM1;
  if (r.buffer_size < 1 || static_cast<std::size_t>(r.buffer_size) > buffer_elements) return ST_INT_RANGE_DIM1;
  // The region must fit in DATA; callers normally make sure of it.
  if (r.xendelm - r.xstrelm + 1 > r.xmaxdat) return ST_REGION_DIM1;
  if (r.yendelm - r.ystrelm + 1 > r.ymaxdat) return ST_REGION_DIM2;
  return 0;
}

// Byte offset of the first row read. Saturates instead of overflowing for
// arrays no file can hold; the seek (or the read after it) then fails.
std::int64_t first_row_offset(std::int64_t row_index, std::int64_t xnumin, std::int64_t element_bytes,
                              std::int64_t start_byte) {
  std::int64_t offset = 0;
  if (__builtin_mul_overflow(row_index, xnumin, &offset) ||
      __builtin_mul_overflow(offset, element_bytes, &offset) ||
      __builtin_add_overflow(offset, start_byte - 1, &offset))
    return std::numeric_limits<std::int64_t>::max();
  return offset;
}

// Converts COUNT elements, forwards or into reversed order.
template <class Element, class Convert>
void store(const Element* in, std::size_t count, float* out, bool reverse, Convert convert) {
  if (reverse) {
    for (std::size_t i = 0; i < count; ++i) out[count - 1 - i] = convert(in[i]);
  } else {
    for (std::size_t i = 0; i < count; ++i) out[i] = convert(in[i]);
  }
}

template <class Element>
void read_region(const RegionRequest& r, std::span<Element> buffer, int& xnumdat, int& ynumdat,
                 std::span<float> data, Status& status, std::string_view position) {
  if (!st_enter(status, position)) return;
  if (const Status kind = argument_fault(r, buffer.size(), data.size()); kind != 0) {
    st_fail(status, ST_MOD_FIO, kind, position);
    return;
  }

  constexpr int element_bytes = sizeof(Element);
  const int swap_mode = r.byte_swap ? (element_bytes == 2 ? 1 : 2) : 0;

  // The region's place in file order (1-based, inclusive).
  const int fx1 = r.x_reverse ? r.xnumin - r.xendelm + 1 : r.xstrelm;
  const int fx2 = r.x_reverse ? r.xnumin - r.xstrelm + 1 : r.xendelm;
  const int fy1 = r.y_reverse ? r.ynumin - r.yendelm + 1 : r.ystrelm;

  // The largest refill, in elements, whose byte count is still an int.
  const int refill_max = std::min(r.buffer_size, INT_MAX / element_bytes);
  const auto buffer_bytes = std::as_writable_bytes(buffer);

  // Positioning only: a failed seek shows up as a failed read.
  {
    int seek_status = 0;
    int seek_done = 0;
    FIO_FILEPREADC(r.file_id, first_row_offset(fy1 - 1, r.xnumin, element_bytes, r.start_byte),
                   refill_max * element_bytes, 0, 0, seek_status, seek_done, buffer_bytes);
  }

  if (r.transpose || r.xbin != 1 || r.ybin != 1) {
    IO_WRITE("ERROR: Re-binning, transposing on input not yet implemented", status);
    status = ST_OTHER;
    return;
  }

  const std::int64_t nx = r.xendelm - r.xstrelm + 1;
  const std::int64_t ny = r.yendelm - r.ystrelm + 1;
  const std::int64_t xnumin = r.xnumin;
  const std::int64_t total = ny * xnumin;
  const std::int64_t wanted_first = fx1 - 1;  // 0-based file columns [wanted_first, wanted_end)
  const std::int64_t wanted_end = fx2;

  const auto convert = [&](auto to_real) {
    std::int64_t consumed = 0;  // elements of the region's rows read so far
    while (consumed < total) {
      const int n = static_cast<int>(std::min<std::int64_t>(refill_max, total - consumed));
      int retstat = 0;
      int num_done = 0;
      FIO_FILEREADC(r.file_id, refill_max * element_bytes, n * element_bytes, swap_mode, retstat, num_done,
                    buffer_bytes);
      if (retstat != 0) return false;

      // Walk the refill row segment by row segment, keeping the wanted columns.
      for (std::int64_t k = 0; k < n;) {
        const std::int64_t row = (consumed + k) / xnumin;
        const std::int64_t column = (consumed + k) % xnumin;
        const std::int64_t take = std::min<std::int64_t>(n - k, xnumin - column);
        const std::int64_t lo = std::max(column, wanted_first);
        const std::int64_t hi = std::min(column + take, wanted_end);
        if (lo < hi) {
          const std::int64_t out_row = r.y_reverse ? ny - 1 - row : row;
          const std::int64_t out_column = r.x_reverse ? wanted_end - hi : lo - wanted_first;
          store(buffer.data() + (k + lo - column), static_cast<std::size_t>(hi - lo),
                data.data() + (out_row * r.xmaxdat + out_column), r.x_reverse, to_real);
        }
        k += take;
      }
      consumed += n;
    }
    return true;
  };

  bool complete = false;
  if constexpr (std::is_same_v<Element, float>) {
    complete = convert([](float v) { return v; });
  } else {
    using Unsigned = std::make_unsigned_t<Element>;
    if (r.is_signed) {
      complete = convert([](Element v) { return static_cast<float>(v); });
    } else {
      complete = convert([](Element v) { return static_cast<float>(static_cast<Unsigned>(v)); });
    }
  }
  if (!complete) {
    st_fail(status, ST_MOD_IO, ST_BAD_FILE_DATA, position);
    return;
  }
  xnumdat = static_cast<int>(std::min<std::int64_t>(nx, r.xmaxdat));
  ynumdat = static_cast<int>(std::min<std::int64_t>(ny, r.ymaxdat));
}

}  // namespace

void FIO_FILEOPEN(std::string_view file_name, std::string_view mode, int& retstat, int& file_id,
                  Status& status) {
  constexpr std::string_view position = "Subroutine FIO_FILEOPEN V0.3";
  if (!st_enter(status, position)) return;
  const int length = SLEN(file_name);
  if (length == 0) {
    st_fail(status, ST_MOD_FIO, ST_BAD_CHARACTER_DIM1, position);
    return;
  }
  const std::string_view mode_word = mode.substr(0, static_cast<std::size_t>(SLEN(mode)));
  const auto match = std::find_if(mode_words.begin(), mode_words.end(),
                                  [&](const ModeWord& m) { return m.word == mode_word; });
  if (match == mode_words.end()) {
    st_fail(status, ST_MOD_FIO, ST_INT_RANGE_DIM1, position);
    return;
  }
  FIO_FILEOPENC(file_name.substr(0, static_cast<std::size_t>(length)), length + 1, match->code, retstat,
                file_id);
}

void FIO_INP_2DR4(int file_id, bool byte_swap, bool x_reverse, bool y_reverse, bool transpose,
                  int xnumin, int ynumin, int xstrelm, int ystrelm, int xendelm, int yendelm,
                  int xbin, int ybin, std::int64_t start_byte, int buffer_size,
                  std::span<float> buffer, int xmaxdat, int ymaxdat, int& xnumdat, int& ynumdat,
                  std::span<float> data, Status& status) {
  const RegionRequest request{file_id, byte_swap, false,  x_reverse,  y_reverse,  transpose,
                              xnumin,  ynumin,    xstrelm, ystrelm,   xendelm,    yendelm,
                              xbin,    ybin,      start_byte, buffer_size, xmaxdat, ymaxdat};
  read_region(request, buffer, xnumdat, ynumdat, data, status, "Subroutine FIO_INP_2DR4 V0.4");
}

void FIO_INP_2DI2(int file_id, bool byte_swap, bool is_signed, bool x_reverse, bool y_reverse,
                  bool transpose, int xnumin, int ynumin, int xstrelm, int ystrelm, int xendelm,
                  int yendelm, int xbin, int ybin, std::int64_t start_byte, int buffer_size,
                  std::span<std::int16_t> buffer, int xmaxdat, int ymaxdat, int& xnumdat,
                  int& ynumdat, std::span<float> data, Status& status) {
  const RegionRequest request{file_id, byte_swap, is_signed, x_reverse,  y_reverse,  transpose,
                              xnumin,  ynumin,    xstrelm,   ystrelm,    xendelm,    yendelm,
                              xbin,    ybin,      start_byte, buffer_size, xmaxdat,  ymaxdat};
  read_region(request, buffer, xnumdat, ynumdat, data, status, "Subroutine FIO_INP_2DI2 V0.5");
}

void FIO_INP_2DI4(int file_id, bool byte_swap, bool is_signed, bool x_reverse, bool y_reverse,
                  bool transpose, int xnumin, int ynumin, int xstrelm, int ystrelm, int xendelm,
                  int yendelm, int xbin, int ybin, std::int64_t start_byte, int buffer_size,
                  std::span<std::int32_t> buffer, int xmaxdat, int ymaxdat, int& xnumdat,
                  int& ynumdat, std::span<float> data, Status& status) {
  const RegionRequest request{file_id, byte_swap, is_signed, x_reverse,  y_reverse,  transpose,
                              xnumin,  ynumin,    xstrelm,   ystrelm,    xendelm,    yendelm,
                              xbin,    ybin,      start_byte, buffer_size, xmaxdat,  ymaxdat};
  read_region(request, buffer, xnumdat, ynumdat, data, status, "Subroutine FIO_INP_2DI4 V0.4");
}

}  // namespace zef
