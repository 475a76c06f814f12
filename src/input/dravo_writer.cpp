/*
 * Turns sections into file bytes. dravo_encode appends each section in order through
 * append_section. That function builds the header text with append_entry and pads it with blanks
 * before the "}" to the layout's multiple. It then appends every pixel's bits, taken from
 * element_bits, in the section's byte order. dravo_write encodes the whole file in memory before
 * opening the output, so a section that throws leaves the target file unopened and untouched.
 */
#include "input/dravo_writer.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace zef {
namespace {

const char* data_type_word(DravoElement element) {
  switch (element) {
    case DravoElement::unsigned_short: return "UnsignedShort";
    case DravoElement::signed_short: return "SignedShort";
    case DravoElement::unsigned_integer: return "UnsignedInteger";
    case DravoElement::unsigned_long: return "UnsignedLong";
    case DravoElement::signed_integer: return "SignedInteger";
    case DravoElement::float_value: return "FloatValue";
  }
  // Reached only for a value outside the six named enumerators.
  throw std::invalid_argument("unknown element type");
}

// VALUE as an integer of the range [LOW, HIGH], or an exception.
std::int64_t exact_integer(double value, double low, double high) {
  // The negated test also rejects NaN, since every comparison with NaN is false; the trunc test
  // rejects fractions, so 2.5 as an unsigned short throws.
  if (!(value >= low && value <= high) || std::trunc(value) != value)
    throw std::invalid_argument("pixel value " + std::to_string(value) + " does not fit the element type");
  return static_cast<std::int64_t>(value);
}

// The element's bits, least significant byte first in BITS.
std::uint32_t element_bits(DravoElement element, double value) {
  switch (element) {
    case DravoElement::unsigned_short:
      return static_cast<std::uint32_t>(exact_integer(value, 0, 65535));
    case DravoElement::signed_short:
      // The cast to 16 bits keeps the two's-complement pattern with the upper bits zero, so -1
      // becomes 0xFFFF; only the low two bytes are written.
      return static_cast<std::uint16_t>(exact_integer(value, -32768, 32767));
    case DravoElement::unsigned_integer:
    case DravoElement::unsigned_long:
      return static_cast<std::uint32_t>(exact_integer(value, 0, 4294967295.0));
    case DravoElement::signed_integer:
      // Conversion to 32 unsigned bits is modulo 2^32, so -1 becomes 0xFFFFFFFF.
      return static_cast<std::uint32_t>(exact_integer(value, -2147483648.0, 2147483647.0));
    case DravoElement::float_value:
      // There is no range check here: the value is rounded to float, and doubles beyond float
      // range become infinities.
      return std::bit_cast<std::uint32_t>(static_cast<float>(value));
  }
  throw std::invalid_argument("unknown element type");
}

void append_entry(std::string& header, const std::string& key, const std::string& value) {
  header += key;
  header += " = ";
  header += value;
  header += " ;\n";
}

void append_section(std::string& file, const DravoSection& section, std::size_t index, const DravoLayout& layout) {
  const std::size_t element_bytes = dravo_element_bytes(section.element);
  // Negative dimensions count as zero, so such a section needs an empty pixel vector.
  const std::size_t count = static_cast<std::size_t>(section.dim_1 < 0 ? 0 : section.dim_1) *
                            static_cast<std::size_t>(section.dim_2 < 0 ? 0 : section.dim_2);
  if (section.pixels.size() != count)
    throw std::invalid_argument("pixel count does not match Dim_1 x Dim_2");

  std::string header = "{\n";
  char header_id[48];
  // Sections are numbered from 1: index 0 gives "EH:000001:000000:000000".
  std::snprintf(header_id, sizeof header_id, "EH:%06zu:000000:000000", index + 1);
  append_entry(header, "HeaderID", header_id);
  append_entry(header, "Image", std::to_string(section.image));
  append_entry(header, "ByteOrder",
               section.byte_order == DravoByteOrder::high_byte_first ? "HighByteFirst" : "LowByteFirst");
  append_entry(header, "DataType", data_type_word(section.element));
  append_entry(header, "Dim_1", std::to_string(section.dim_1));
  append_entry(header, "Dim_2", std::to_string(section.dim_2));
  // Size is the pixel array's byte count: 4 by 3 unsigned shorts gives 24.
  if (section.write_size) append_entry(header, "Size", std::to_string(count * element_bytes));
  for (const auto& [key, value] : section.extra) append_entry(header, key, value);

  constexpr std::string_view closing = "}\n";
  if (layout.header_multiple > 0) {
    const std::size_t used = header.size() + closing.size();
    // Rounds up to the multiple: a used size of 130 with a multiple of 512 gives 512, so 382
    // blanks are added; an exact multiple gets none. The count runs from this header's "{", not
    // from the start of the file.
    const std::size_t padded = (used + layout.header_multiple - 1) / layout.header_multiple * layout.header_multiple;
    header.append(padded - used, ' ');
  }
  header += closing;
  file += header;

  const bool high_first = section.byte_order == DravoByteOrder::high_byte_first;
  file.reserve(file.size() + count * element_bytes);
  for (const double value : section.pixels) {
    const std::uint32_t bits = element_bits(section.element, value);
    for (std::size_t b = 0; b < element_bytes; ++b) {
      // For a 2-byte element, low-first writes shifts 0 then 8, and high-first writes 8 then 0.
      const std::size_t shift = 8 * (high_first ? element_bytes - 1 - b : b);
      file.push_back(static_cast<char>((bits >> shift) & 0xFFu));
    }
  }
}

}  // namespace

std::size_t dravo_element_bytes(DravoElement element) {
  return element == DravoElement::unsigned_short || element == DravoElement::signed_short ? 2 : 4;
}

std::string dravo_encode(std::span<const DravoSection> sections, const DravoLayout& layout) {
  std::string file;
  for (std::size_t i = 0; i < sections.size(); ++i) append_section(file, sections[i], i, layout);
  return file;
}

void dravo_write(const std::string& file_name, std::span<const DravoSection> sections, const DravoLayout& layout) {
  const std::string bytes = dravo_encode(sections, layout);
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check lets a failed flush or close be reported, as well as a failed open.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file_name);
}

}  // namespace zef
