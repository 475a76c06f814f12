#include "input/dravo_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "input/raw_readers.hpp"
#include "input/streams.hpp"
#include "io/messages.hpp"
#include "io/platform.hpp"
#include "io/tokens.hpp"

namespace zef {
namespace {

constexpr std::string_view position_text = "Subroutine ZEF_IN_DRAVO V0.4";

// Kind codes of this reader's own failures (no module base).
constexpr Status DRAVO_OPEN_FAILED = ST_OPEN_FAILED;
constexpr Status DRAVO_CLOSE_FAILED = 1016;

// Headers are read in blocks of this size, and the pixels are streamed
// through a work buffer of the same size.
constexpr int block_bytes = 1024;

struct ElementType {
  int bytes = 0;  // 0: not known yet
  bool is_signed = false;
  bool is_real = false;
};

struct DataTypeWord {
  std::string_view word;
  ElementType type;
};

constexpr std::array data_type_words = {
    DataTypeWord{"UNSIGNEDINTEGER", {4, false, false}}, DataTypeWord{"UNSIGNEDLONG", {4, false, false}},
    DataTypeWord{"SIGNEDINTEGER", {4, true, false}},    DataTypeWord{"UNSIGNEDSHORT", {2, false, false}},
    DataTypeWord{"SIGNEDSHORT", {2, true, false}},      DataTypeWord{"REAL", {4, true, true}},
    DataTypeWord{"FLOAT", {4, true, true}},             DataTypeWord{"FLOATVALUE", {4, true, true}},
};

// Kept from one file to the next, on each thread; and whether the file being
// read named them itself.
thread_local ElementType g_element;
thread_local bool g_high_byte_first = false;
thread_local bool g_element_named = false;
thread_local bool g_order_named = false;

// A keyword or value: at most N characters, the rest dropped.
template <std::size_t N>
class FixedText {
 public:
  void clear() { length_ = 0; }
  bool empty() const { return length_ == 0; }
  void push(char c) {
    if (length_ < N) text_[length_++] = c;
  }
  std::string_view view() const { return {text_.data(), length_}; }

 private:
  std::array<char, N> text_{};
  std::size_t length_ = 0;
};

using Keyword = FixedText<64>;
using Value = FixedText<132>;

// The file's bytes one at a time, read sequentially in whole blocks from the
// start of the file; the last block of the file may be short.
class HeaderBytes {
 public:
  HeaderBytes(int file_id, std::span<std::byte> block) : file_id_(file_id), block_(block) {}

  // The next byte; nothing at the end of the file or when it cannot be read.
  std::optional<char> next() {
    while (position_ >= block_start_ + block_length_) {
      if (block_length_ < block_bytes && block_start_ + block_length_ > 0) return std::nullopt;
      int retstat = 0;
      int num_done = 0;
      // Quiet on a short read: a last short block is normal here.
      detail::fio_read_quietly(file_id_, block_bytes, block_bytes, 0, retstat, num_done, block_);
      block_start_ += block_length_;
      block_length_ = (retstat == 0 || retstat == 5) ? num_done : 0;
      if (retstat == 5) short_block_ = num_done;
      if (block_length_ == 0) return std::nullopt;
    }
    return static_cast<char>(block_[static_cast<std::size_t>(position_++ - block_start_)]);
  }

  void skip() { ++position_; }

  // When the file ended inside the header: the stream layer's line for the
  // short block, written before the reader says what it was looking for.
  void report_end() const {
    if (short_block_ >= 0) detail::fio_report_short_read(short_block_, block_bytes);
  }

  // 0-based position of the next byte.
  std::int64_t position() const { return position_; }

 private:
  int file_id_;
  std::span<std::byte> block_;
  std::int64_t block_start_ = 0;
  std::int64_t block_length_ = 0;
  std::int64_t position_ = 0;
  int short_block_ = -1;  // bytes of the last block when it was short
};

enum class Item { read, header_end, end_of_file };

// Bytes below '"' are skipped before the first character; the comparison is
// made on signed bytes, so bytes of 0x80 and above are skipped there too.
bool leading_skip(char c) { return static_cast<signed char>(c) < '"'; }

Item read_keyword(HeaderBytes& bytes, Keyword& keyword) {
  keyword.clear();
  for (;;) {
    const std::optional<char> c = bytes.next();
    if (!c) return Item::end_of_file;
    if (*c == '}') return Item::header_end;
    if (*c == '=') return Item::read;
    if (keyword.empty() && leading_skip(*c)) continue;
    keyword.push(*c);
  }
}

Item read_value(HeaderBytes& bytes, Value& value) {
  value.clear();
  for (;;) {
    const std::optional<char> c = bytes.next();
    if (!c) return Item::end_of_file;
    if (*c == ';' || *c == '!') return Item::read;
    if (value.empty() && leading_skip(*c)) continue;
    value.push(*c);
  }
}

// What the header scan learnt about the wanted section.
struct Header {
  int dim_1 = -1;
  int dim_2 = -1;
  int image = -1;
  std::int64_t start_byte = 0;  // 1-based position of the pixel array
};

void write_lines(std::initializer_list<std::string_view> lines, Status& status) {
  for (const std::string_view line : lines) IO_WRITE(line, status);
}

void write_unsupported_type(Status& status) {
  write_lines({"WARNING: The image data in this file has been written using an unsupported",
               "         data type. It cannot be input."},
              status);
}

std::string image_number(int image) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%8d", image);
  return digits;
}

// Acts on one entry. False when the entry ends the reader.
bool take_entry(std::string_view keyword_text, std::string_view value, Header& header, int& size,
                Status& status) {
  const std::string keyword = IO_UPPER(keyword_text);
  const auto conversion_problem = [&] {
    IO_WRITE("WARNING: Problem of converting key value", status);
    IO_WRITE("         Keyword = " + keyword.substr(0, 50), status);
    IO_WRITE("         Value   = " + std::string(value.substr(0, 50)), status);
  };
  const auto integer = [&](int& target) {
    bool valid = false;
    int number = 0;
    IO_TOKTI(value, valid, number, status);
    if (valid) {
      target = number;
    } else {
      conversion_problem();
    }
  };

  if (keyword == "IMAGE") {
    integer(header.image);
  } else if (keyword == "SIZE") {
    integer(size);
  } else if (keyword == "DIM_1") {
    integer(header.dim_1);
  } else if (keyword == "DIM_2") {
    integer(header.dim_2);
  } else if (keyword == "DATATYPE") {
    const std::string word = IO_UPPER(value);
    for (const DataTypeWord& row : data_type_words) {
      if (row.word == word) {
        g_element = row.type;
        g_element_named = true;
        return true;
      }
    }
    write_unsupported_type(status);
    return false;
  } else if (keyword == "BYTEORDER") {
    const std::string word = IO_UPPER(value);
    if (word == "LOWBYTEFIRST") {
      g_high_byte_first = false;
      g_order_named = true;
    } else if (word == "HIGHBYTEFIRST") {
      g_high_byte_first = true;
      g_order_named = true;
    } else {
      conversion_problem();
    }
  } else if (keyword == "COMPRESSION") {
    const std::string word = IO_UPPER(value);
    if (word != "NONE" && word != "NOSPECIFICVALUE") {
      write_lines({"WARNING: The image data in this file has been written using a compression",
                   "         algorithm. It cannot be input."},
                  status);
      return false;
    }
  }
  return true;
}

// Scans headers until the section of image 1 is found (true) or the reader
// must end (false, its lines written).
bool find_image_one(HeaderBytes& bytes, Header& header, Status& status) {
  Keyword keyword;
  Value value;
  for (;;) {
    for (;;) {
      const std::optional<char> c = bytes.next();
      if (!c) {
        bytes.report_end();
        IO_WRITE("WARNING: Error in reading start of header: image not input", status);
        return false;
      }
      if (*c == '{') break;
    }

    int size = -1;
    for (;;) {
      const Item item = read_keyword(bytes, keyword);
      if (item == Item::end_of_file) {
        bytes.report_end();
        IO_WRITE("WARNING: Error in reading keyword", status);
        return false;
      }
      if (item == Item::header_end) break;
      if (read_value(bytes, value) == Item::end_of_file) {
        bytes.report_end();
        IO_WRITE("WARNING: Error in reading key value", status);
        return false;
      }
      if (!take_entry(keyword.view(), value.view(), header, size, status)) return false;
    }
    // The byte after "}" is not part of the pixel array.
    bytes.skip();
    header.start_byte = bytes.position() + 1;

    if (header.image == 1) return true;
    if (size < 1) {
      write_lines({"ERROR: The required \"Image\" number has not been found and I think that",
                   "       there are no more \"Image\" sections, since the \"Size\" keyword",
                   "       has not been found either", " "},
                  status);
      IO_WRITE("        \"Image\" number " + image_number(header.image) + "was the last found", status);
      return false;
    }
    IO_WRITE("INFO: \"Image\" number " + image_number(header.image) + " has been found, continuing search ...",
             status);
  }
}

// Reads the pixel block of the found section with the reader of the element type.
void read_pixels(int file_id, const Header& header, bool byte_swap, int xmaxdat, int ymaxdat, int xstrelm,
                 int ystrelm, int xendelm, int yendelm, int& xnumdat, int& ynumdat, std::span<float> data,
                 Status& status) {
  if (g_element.is_real) {
    std::array<float, block_bytes / 4> buffer;
    FIO_INP_2DR4(file_id, byte_swap, false, false, false, header.dim_1, header.dim_2, xstrelm, ystrelm,
                 xendelm, yendelm, 1, 1, header.start_byte, static_cast<int>(buffer.size()), buffer, xmaxdat,
                 ymaxdat, xnumdat, ynumdat, data, status);
  } else if (g_element.bytes == 2) {
    std::array<std::int16_t, block_bytes / 2> buffer;
    FIO_INP_2DI2(file_id, byte_swap, g_element.is_signed, false, false, false, header.dim_1, header.dim_2,
                 xstrelm, ystrelm, xendelm, yendelm, 1, 1, header.start_byte, static_cast<int>(buffer.size()),
                 buffer, xmaxdat, ymaxdat, xnumdat, ynumdat, data, status);
  } else {
    std::array<std::int32_t, block_bytes / 4> buffer;
    FIO_INP_2DI4(file_id, byte_swap, g_element.is_signed, false, false, false, header.dim_1, header.dim_2,
                 xstrelm, ystrelm, xendelm, yendelm, 1, 1, header.start_byte, static_cast<int>(buffer.size()),
                 buffer, xmaxdat, ymaxdat, xnumdat, ynumdat, data, status);
  }
}

}  // namespace

namespace detail {

void dravo_reset_state() {
  g_element = ElementType{};
  g_high_byte_first = false;
}

DravoCarried dravo_carried() {
  return {g_element.bytes, g_element.is_signed, g_element.is_real, g_high_byte_first};
}

void dravo_set_carried(const DravoCarried& carried) {
  g_element = {carried.element_bytes, carried.element_signed, carried.element_real};
  g_high_byte_first = carried.high_byte_first;
}

bool dravo_last_read_named_both() { return g_element_named && g_order_named; }

}  // namespace detail

void ZEF_IN_DRAVO(int xmaxdat, int ymaxdat, int xstrelm, int ystrelm, int xendelm, int yendelm,
                  std::string_view file_name, int& retstat, int& xnumdat, int& ynumdat,
                  std::span<float> data, Status& status) {
  g_element_named = false;
  g_order_named = false;
  if (!st_enter(status, position_text)) return;

  if (xmaxdat < 1 || data.size() < static_cast<std::size_t>(xmaxdat)) {
    st_fail(status, ST_MOD_FIO, ST_ARRAY_DIM1, position_text);
    return;
  }
  if (ymaxdat < 1 || data.size() / static_cast<std::size_t>(xmaxdat) < static_cast<std::size_t>(ymaxdat)) {
    st_fail(status, ST_MOD_FIO, ST_ARRAY_DIM2, position_text);
    return;
  }
  const auto region_fault = [](int start, int end, int max) {
    return start < 1 || end < start || std::int64_t{end} - start + 1 > max;
  };
  if (region_fault(xstrelm, xendelm, xmaxdat)) {
    char line[64];
    std::snprintf(line, sizeof line, "xstrelm, xendelm, xmaxdat = %6d%6d%6d", xstrelm, xendelm, xmaxdat);
    io_write_always(line);  // held with the thread's other lines
    st_fail(status, ST_MOD_FIO, ST_REGION_DIM1, position_text);
    return;
  }
  if (region_fault(ystrelm, yendelm, ymaxdat)) {
    char line[64];
    std::snprintf(line, sizeof line, "ystrelm, yendelm, ymaxdat = %6d%6d%6d", ystrelm, yendelm, ymaxdat);
    io_write_always(line);  // held with the thread's other lines
    st_fail(status, ST_MOD_FIO, ST_REGION_DIM2, position_text);
    return;
  }

  int file_id = 0;
  FIO_FILEOPEN(file_name, "READ", retstat, file_id, status);
  if (status != STATUS_GOOD) return;  // a blank name: the open has recorded its position
  if (retstat != 0) {
    st_fail(status, 0, DRAVO_OPEN_FAILED, position_text);
    return;
  }

  // Every way out from here closes the stream, so that the next image can be opened.
  const auto end_early = [&](int code) {
    int close_status = 0;
    FIO_FILECLOSEC(file_id, close_status);
    retstat = code;
  };

  std::array<std::byte, block_bytes> block;
  HeaderBytes bytes(file_id, block);
  Header header;
  if (!find_image_one(bytes, header, status)) {
    end_early(0);
    return;
  }

  // Pixels are swapped when the file's byte order is not the machine's.
  const bool byte_swap = IO_BIG_ENDIAN() != g_high_byte_first;
  if (header.dim_1 < xendelm || header.dim_2 < yendelm) {
    end_early(6);
    return;
  }
  if (g_element.bytes == 0) {
    write_unsupported_type(status);
    end_early(0);
    return;
  }

  read_pixels(file_id, header, byte_swap, xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm, xnumdat,
              ynumdat, data, status);

  FIO_FILECLOSEC(file_id, retstat);
  if (retstat != 0) st_fail(status, 0, DRAVO_CLOSE_FAILED, position_text);
}

}  // namespace zef
