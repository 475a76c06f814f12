// Writing keyword-header (DRAVO) image files: for test fixtures and generated
// data sets. The reader is input/dravo_reader.hpp.
//
// Each section is written as
//
//   {
//   HeaderID = EH:000001:000000:000000 ;
//   Image = 1 ;
//   ByteOrder = LowByteFirst ;
//   DataType = UnsignedShort ;
//   Dim_1 = 4 ;
//   Dim_2 = 3 ;
//   Size = 24 ;
//   <extra entries, one "key = value ;" line each>
//   <blanks up to the header multiple>}
//
// followed directly by the pixel array, first index fastest. HeaderID counts
// the sections from 1; Size is the number of bytes of the pixel array.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zef {

enum class DravoElement {
  unsigned_short,    // "UnsignedShort", 16-bit
  signed_short,      // "SignedShort", 16-bit
  unsigned_integer,  // "UnsignedInteger", 32-bit
  unsigned_long,     // "UnsignedLong", 32-bit
  signed_integer,    // "SignedInteger", 32-bit
  float_value,       // "FloatValue", 32-bit IEEE
};

enum class DravoByteOrder { low_byte_first, high_byte_first };

struct DravoSection {
  int image = 1;
  int dim_1 = 0;
  int dim_2 = 0;
  DravoElement element = DravoElement::unsigned_short;
  DravoByteOrder byte_order = DravoByteOrder::low_byte_first;
  bool write_size = true;
  std::vector<std::pair<std::string, std::string>> extra;  // written after the standard entries
  // dim_1 * dim_2 values, first index fastest: whole numbers in the range of an
  // integer element type, or reals rounded to 32 bits.
  std::vector<double> pixels;
};

struct DravoLayout {
  // Each header, from "{" to the line end after "}", is padded with blanks
  // before the "}" to a multiple of this many bytes; 0 for no padding.
  std::size_t header_multiple = 512;
};

// Bytes of one element of TYPE.
std::size_t dravo_element_bytes(DravoElement element);

// The bytes of a file holding SECTIONS in order. Throws std::invalid_argument
// when a section's pixel count does not match its dimensions or a value does
// not fit its integer element type.
std::string dravo_encode(std::span<const DravoSection> sections, const DravoLayout& layout = {});

// Writes dravo_encode(SECTIONS, LAYOUT) to FILE_NAME; throws
// std::runtime_error when the file cannot be written.
void dravo_write(const std::string& file_name, std::span<const DravoSection> sections,
                 const DravoLayout& layout = {});

}  // namespace zef
