#include "input/raw_readers.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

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

// Conversions of whole runs of elements to reals. Beside the read itself they
// are the reader's main cost, so they are also built for AVX2 and the best
// version is chosen when the program starts.
// (Not under ThreadSanitizer, whose instrumented version choosers would run
// before its run-time is ready.)
#if defined(__SANITIZE_THREAD__)
#define ZEF_INPUT_CLONES
#else
#define ZEF_INPUT_CLONES __attribute__((target_clones("avx2", "default")))
#endif

ZEF_INPUT_CLONES void run_real(const float* in, std::size_t count, float* out) {
  std::copy(in, in + count, out);
}
ZEF_INPUT_CLONES void run_signed_short(const std::int16_t* in, std::size_t count, float* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]);
}
ZEF_INPUT_CLONES void run_unsigned_short(const std::int16_t* in, std::size_t count, float* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(static_cast<std::uint16_t>(in[i]));
}
ZEF_INPUT_CLONES void run_signed_integer(const std::int32_t* in, std::size_t count, float* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]);
}
ZEF_INPUT_CLONES void run_unsigned_integer(const std::int32_t* in, std::size_t count, float* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(static_cast<std::uint32_t>(in[i]));
}

// One element type's conversion: ONE for a single element, RUN for a run.
template <class Element>
struct Conversion {
  float (*one)(Element);
  void (*run)(const Element*, std::size_t, float*);
};

// Converts COUNT elements, forwards or into reversed order.
template <class Element>
void store(const Element* in, std::size_t count, float* out, bool reverse, const Conversion<Element>& convert) {
  if (reverse) {
    for (std::size_t i = 0; i < count; ++i) out[count - 1 - i] = convert.one(in[i]);
  } else {
    convert.run(in, count, out);
  }
}

// Where the rows read land in DATA.
struct Placement {
  std::int64_t xnumin;        // elements per row in the file
  std::int64_t wanted_first;  // 0-based file columns [wanted_first, wanted_end) are kept
  std::int64_t wanted_end;
  std::int64_t ny;
  bool x_reverse;
  bool y_reverse;
  std::int64_t xmaxdat;
};

// Stores COUNT elements that are the region's rows from element FIRST on
// (0-based, counted from the start of the first row read), row segment by
// row segment, keeping the wanted columns.
template <class Element>
void place(const Element* in, std::int64_t first, std::int64_t count, const Placement& p, float* data,
           const Conversion<Element>& convert) {
  for (std::int64_t k = 0; k < count;) {
    const std::int64_t row = (first + k) / p.xnumin;
    const std::int64_t column = (first + k) % p.xnumin;
    const std::int64_t take = std::min(count - k, p.xnumin - column);
    const std::int64_t lo = std::max(column, p.wanted_first);
    const std::int64_t hi = std::min(column + take, p.wanted_end);
    if (lo < hi) {
      const std::int64_t out_row = p.y_reverse ? p.ny - 1 - row : row;
      const std::int64_t out_column = p.x_reverse ? p.wanted_end - hi : lo - p.wanted_first;
      store(in + (k + lo - column), static_cast<std::size_t>(hi - lo), data + (out_row * p.xmaxdat + out_column),
            p.x_reverse, convert);
    }
    k += take;
  }
}

// Pixel data are read in blocks of up to 512 KiB made of whole work-buffer
// refills, one system call each on the unbuffered input stream, and converted
// a block at a time: a call and a conversion per kilobyte would cost several
// times the plain read. The bytes read, their order, what is stored and what
// a short read reports are those of refilling the work buffer one refill at a
// time; only the work buffer's own contents are no longer the last refill.
constexpr std::size_t read_ahead_bytes = std::size_t{1} << 19;

// One block per thread and element type, made on the thread's first read.
template <class Element>
std::span<Element> read_ahead_storage() {
  thread_local std::vector<Element> storage(read_ahead_bytes / sizeof(Element));
  return storage;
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

  // One refill of the work buffer, in elements, kept small enough that its
  // byte count is an int.
  const std::int64_t refill = std::min(r.buffer_size, INT_MAX / element_bytes);
  const auto refill_bytes = static_cast<int>(refill * element_bytes);

  // Positioning only: a failed seek shows up as a failed read.
  {
    int seek_status = 0;
    int seek_done = 0;
    FIO_FILEPREADC(r.file_id, first_row_offset(fy1 - 1, r.xnumin, element_bytes, r.start_byte), refill_bytes, 0,
                   0, seek_status, seek_done, std::as_writable_bytes(buffer));
  }

  if (r.transpose || r.xbin != 1 || r.ybin != 1) {
    IO_WRITE("ERROR: Re-binning, transposing on input not yet implemented", status);
    status = ST_OTHER;
    return;
  }

  const std::int64_t nx = r.xendelm - r.xstrelm + 1;
  const std::int64_t ny = r.yendelm - r.ystrelm + 1;
  const std::int64_t total = ny * r.xnumin;  // elements of the rows read
  const Placement placement{r.xnumin, fx1 - 1, fx2, ny, r.x_reverse, r.y_reverse, r.xmaxdat};

  const std::span<Element> storage = read_ahead_storage<Element>();
  const std::span<Element> block =
      refill <= static_cast<std::int64_t>(storage.size())
          ? storage.first(static_cast<std::size_t>(static_cast<std::int64_t>(storage.size()) / refill * refill))
          : buffer.first(static_cast<std::size_t>(refill));

  const auto read_rows = [&](const Conversion<Element>& to_real) {
    std::int64_t consumed = 0;
    while (consumed < total) {
      const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), total - consumed);
      const auto n_bytes = static_cast<int>(n * element_bytes);
      int retstat = 0;
      int num_done = 0;
      detail::fio_read_quietly(r.file_id, n_bytes, n_bytes, swap_mode, retstat, num_done,
                               std::as_writable_bytes(block));
      std::int64_t arrived = n;
      if (retstat == 5) {
        // The refills that arrived whole are stored; the one that came up short is reported.
        arrived = num_done / refill_bytes * refill;
        const std::int64_t requested = std::min(refill, total - consumed - arrived);
        detail::fio_report_short_read(num_done - static_cast<int>(arrived * element_bytes),
                                      static_cast<int>(requested * element_bytes));
      } else if (retstat != 0) {
        return false;
      }
      place(block.data(), consumed, arrived, placement, data.data(), to_real);
      if (arrived < n) return false;
      consumed += n;
    }
    return true;
  };

  bool complete = false;
  if constexpr (std::is_same_v<Element, float>) {
    complete = read_rows({[](float v) { return v; }, run_real});
  } else if constexpr (std::is_same_v<Element, std::int16_t>) {
    complete = r.is_signed
                   ? read_rows({[](std::int16_t v) { return static_cast<float>(v); }, run_signed_short})
                   : read_rows({[](std::int16_t v) { return static_cast<float>(static_cast<std::uint16_t>(v)); },
                                run_unsigned_short});
  } else {
    // Unsigned 32-bit values above 2^31 are negative as signed: the unsigned
    // reading adds 4294967296 before rounding to the nearest real.
    complete = r.is_signed
                   ? read_rows({[](std::int32_t v) { return static_cast<float>(v); }, run_signed_integer})
                   : read_rows({[](std::int32_t v) { return static_cast<float>(static_cast<std::uint32_t>(v)); },
                                run_unsigned_integer});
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
