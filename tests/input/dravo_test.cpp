/*
 * Tests the keyword-header image reader ZEF_IN_DRAVO together with the section writer dravo_encode
 * and dravo_write. Files are built in the fixture's temporary folder, either spelled out byte by
 * byte or produced by the writer and sometimes edited. Each file is read back through the read
 * helper, which fills the data array with a sentinel, captures the console and gathers status,
 * retstat, counts, data and recorded position into one Outcome for comparison. Most files hold a 4
 * by 3 unsigned 16-bit image of the values 1 to 12. Some tests follow the data type and byte order
 * the reader keeps from one file to the next, per thread, which detail::dravo_reset_state clears.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "input/dravo_reader.hpp"
#include "input/dravo_writer.hpp"
#include "input_support.hpp"

namespace zef {
namespace {

using test::bytes_of;
using test::ConsoleCapture;

// Fill value for the data array and the sentinel the tests compare against: an element still
// holding it was never written by the reader, which is how a case proves that a failed read
// delivered nothing or that a region left the rest of the array alone.
constexpr float untouched = -99.0f;

// Everything one reader call leaves behind. The -5 and -7 defaults are what the outputs start
// from, so an expectation of -5 or -7 means the reader did not set that output at all.
struct Outcome {
  Status status = STATUS_GOOD;
  int retstat = -5;
  int xnumdat = -7;
  int ynumdat = -7;
  std::vector<float> data;
  std::string console;
  std::string position;
};

class Dravo : public test::InputTest {
 protected:
  // One call of the reader with a fresh status, everything it changed and said.
  Outcome read(const std::string& name, int xmaxdat = 4, int ymaxdat = 3, int xstrelm = 1, int ystrelm = 1,
               int xendelm = 4, int yendelm = 3) {
    // Fresh status for each read, so a bad status left by an earlier read cannot make this call
    // return early the way BadStatusOnEntryOnlyRecordsThePosition shows.
    ST_DEF_SYSTEM(status);
    Outcome o;
    // Every element starts as untouched, and the product is formed in size_t rather than int; the
    // default 4 by 3 read starts from twelve sentinels.
    o.data.assign(static_cast<std::size_t>(xmaxdat) * static_cast<std::size_t>(ymaxdat), untouched);
    // Captures what the reader prints while the capture is alive; its text is taken before the
    // helper returns and the capture goes away.
    ConsoleCapture console;
    ZEF_IN_DRAVO(xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm, name, o.retstat, o.xnumdat, o.ynumdat,
                 o.data, status);
    o.console = console.text();
    o.status = status;
    // The routine recorded on failure: the tests expect it empty after warnings alone, and set to
    // a routine name and version whenever a status code is set.
    o.position = st_position();
    return o;
  }

  // Puts BYTES into a file named LEAF in the fixture's temporary folder and returns its full name,
  // ready to pass to read.
  std::string write(const std::string& leaf, const std::string& bytes) {
    const std::string name = dir.file(leaf);
    test::write_file(name, bytes);
    return name;
  }
};

// 4 by 3 unsigned 16-bit values 1 to 12, low byte first.
std::string pixels_1_to_12() {
  // Each pixel is the value byte then a zero byte, so the 24 bytes decode low byte first to 1 to
  // 12, matching the 4 by 3 UnsignedShort array of plain_body.
  std::string s;
  for (int v = 1; v <= 12; ++v) s += bytes_of({v, 0});
  return s;
}

// The floats a read of pixels_1_to_12 should deliver, in file order, which is also data order for
// the default 4 by 3 region in a 4 by 3 array.
std::vector<float> values_1_to_12() {
  std::vector<float> v;
  for (int i = 1; i <= 12; ++i) v.push_back(static_cast<float>(i));
  return v;
}

// A section with BODY between the braces, AFTER right after the closing brace
// (the byte that is skipped) and the 1 to 12 pixels.
std::string section(const std::string& body, const std::string& after = "\n") {
  // With the default newline after the brace, section(plain_body) is 2 + 59 + 1 + 1 + 24 = 87
  // bytes.
  return "{\n" + body + "}" + after + pixels_1_to_12();
}

// The least a header needs here: image 1, a data type and both dimensions, matching the default 4
// by 3 region. It names no byte order, and the tests read it as low byte first after a state
// reset.
constexpr const char* plain_body = "Image = 1;\nDataType = UnsignedShort;\nDim_1 = 4;\nDim_2 = 3;\n";

// A header whose first eight lines are spelled out, as another program writes
// them, independent of the project's writer.
std::string hand_made_header() {
  // Byte count: 2 + 12 + 27 + 27 + 12 + 12 + 12 + 2 = 106, which the test asserts; Size = 24 is
  // the 12 pixels at two bytes each, and no padding follows the closing brace.
  return "{\n"
         "Image = 1 ;\n"
         "ByteOrder = LowByteFirst ;\n"
         "DataType = UnsignedShort ;\n"
         "Dim_1 = 4 ;\n"
         "Dim_2 = 3 ;\n"
         "Size = 24 ;\n"
         "}\n";
}

std::string hand_made_pixels() {
  // Low byte first pairs: 0x02 0x01 is 0x0102 = 258, 0x00 0x80 is 32768 and 0x10 0x27 is 0x2710 =
  // 10000. The set covers both ends of the unsigned 16-bit range and values with the top bit set.
  return bytes_of({0x01, 0x00, 0x02, 0x01, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00,
                   0x10, 0x27, 0x34, 0x12, 0x00, 0x01, 0x01, 0x00, 0xFE, 0xFF, 0x7B, 0x00});
}

const std::vector<float> hand_made_values = {1, 258, 65535, 32768, 32767, 0, 10000, 4660, 256, 1, 65534, 123};

TEST_F(Dravo, ReadsAHandMadeFileOfAnyLength) {
  const std::string exact = hand_made_header() + hand_made_pixels();
  ASSERT_EQ(exact.size(), 106u + 24u);
  // Lengths 130, 1024 and 1030 are shorter than, equal to and longer than the 1024-byte block the
  // header is read in. Neither a short first block nor bytes after the pixels may produce a
  // warning or change the data.
  for (const std::size_t length : {exact.size(), std::size_t{1024}, std::size_t{1030}}) {
    std::string file = exact;
    // Pads with 0xAA bytes after the pixel data; for the exact length this changes nothing.
    file.resize(length, '\xAA');
    const Outcome o = read(write("hand.edf", file));
    EXPECT_EQ(o.console, "") << length;
    EXPECT_EQ(o.status, STATUS_GOOD) << length;
    EXPECT_EQ(o.retstat, 0) << length;
    EXPECT_EQ(o.xnumdat, 4);
    EXPECT_EQ(o.ynumdat, 3);
    EXPECT_EQ(o.data, hand_made_values) << length;
  }
}

// A 2 by 1 signed 32-bit section written high byte first: -2 becomes FF FF FF FE and 258 becomes
// 00 00 01 02, and Size is 2 pixels times 4 bytes = 8.
TEST_F(Dravo, WriterBytesSpelledOut) {
  DravoSection s;
  s.dim_1 = 2;
  s.dim_2 = 1;
  s.element = DravoElement::signed_integer;
  s.byte_order = DravoByteOrder::high_byte_first;
  s.pixels = {-2, 258};
  const std::string header =
      "{\n"
      "HeaderID = EH:000001:000000:000000 ;\n"
      "Image = 1 ;\n"
      "ByteOrder = HighByteFirst ;\n"
      "DataType = SignedInteger ;\n"
      "Dim_1 = 2 ;\n"
      "Dim_2 = 1 ;\n"
      "Size = 8 ;\n";
  const std::string pixels = bytes_of({0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x02});
  EXPECT_EQ(dravo_encode({&s, 1}, {.header_multiple = 0}), header + "}\n" + pixels);
  // With header_multiple 256 the writer fills with blanks before the closing brace so that the
  // header ends on a 256-byte boundary: the spelled-out header is 141 bytes, and 113 blanks plus
  // the two bytes of the brace line make 256.
  EXPECT_EQ(dravo_encode({&s, 1}, {.header_multiple = 256}), header + std::string(113, ' ') + "}\n" + pixels);

  DravoSection t;
  t.image = 2;
  t.dim_1 = 1;
  t.dim_2 = 2;
  t.write_size = false;
  t.extra = {{"Title", "dark field"}};
  t.pixels = {1, 65535};
  const DravoSection both[] = {s, t};
  // Sections follow each other with no gap. The second takes the default unsigned 16-bit type and
  // low byte first, leaves out Size because write_size is false, puts the extra keyword after
  // Dim_2 and numbers its HeaderID by its image.
  EXPECT_EQ(dravo_encode(both, {.header_multiple = 0}), header + "}\n" + pixels +
                                                            "{\n"
                                                            "HeaderID = EH:000002:000000:000000 ;\n"
                                                            "Image = 2 ;\n"
                                                            "ByteOrder = LowByteFirst ;\n"
                                                            "DataType = UnsignedShort ;\n"
                                                            "Dim_1 = 1 ;\n"
                                                            "Dim_2 = 2 ;\n"
                                                            "Title = dark field ;\n"
                                                            "}\n" +
                                                            bytes_of({0x01, 0x00, 0xFF, 0xFF}));
}

// Each case has a value its element type cannot hold (outside the 16-bit or 32-bit range, or a
// fraction for an integer type), or a pixel count other than dim_1 times dim_2, as in the last
// case's two pixels for a 1 by 1 section.
TEST_F(Dravo, WriterRefusesValuesItCannotStore) {
  const struct {
    DravoElement element;
    std::vector<double> pixels;
  } cases[] = {
      {DravoElement::unsigned_short, {65536}},      {DravoElement::unsigned_short, {-1}},
      {DravoElement::signed_short, {32768}},        {DravoElement::signed_integer, {0.5}},
      {DravoElement::unsigned_integer, {4294967296.0}}, {DravoElement::unsigned_short, {1, 2}},
  };
  for (const auto& c : cases) {
    DravoSection s;
    s.dim_1 = 1;
    s.dim_2 = 1;
    s.element = c.element;
    s.pixels = c.pixels;
    EXPECT_THROW(dravo_encode({&s, 1}), std::invalid_argument) << c.pixels[0];
  }
}

// One row per data-type word the reader knows: the writer's own word, or
// WORD put in its place in the header.
TEST_F(Dravo, EveryElementTypeInEitherByteOrder) {
  const struct {
    DravoElement element;
    const char* word;  // nullptr: the writer's word
    std::vector<double> pixels;
    std::vector<float> expected;
  } cases[] = {
      {DravoElement::unsigned_short, nullptr, {0, 1, 65535, 40000}, {0, 1, 65535, 40000}},
      {DravoElement::signed_short, nullptr, {-1, -32768, 32767, 5}, {-1, -32768, 32767, 5}},
      {DravoElement::unsigned_integer, nullptr, {4294967295.0, 0, 2147483648.0, 16777217}, {4294967296.0f, 0, 2147483648.0f, 16777216}},
      {DravoElement::unsigned_long, nullptr, {4294967295.0, 7, 1, 2}, {4294967296.0f, 7, 1, 2}},
      {DravoElement::signed_integer, nullptr, {-1, -2147483648.0, 2147483647, 3}, {-1, -2147483648.0f, 2147483648.0f, 3}},
      {DravoElement::float_value, nullptr, {1.5, -2.25, 0.1, 3e9}, {1.5f, -2.25f, 0.1f, 3e9f}},
      {DravoElement::float_value, "Float", {-0.5, 7.25, 1e-3, -4e8}, {-0.5f, 7.25f, 1e-3f, -4e8f}},
      {DravoElement::float_value, "Real", {2.5, -1e-7, 65536.5, 0}, {2.5f, -1e-7f, 65536.5f, 0}},
  };
  // Expected values are the floats nearest the written ones: 4294967295 becomes 4294967296,
  // 16777217 becomes 16777216 and 2147483647 becomes 2147483648, in both byte orders.
  for (const auto& c : cases) {
    for (const auto order : {DravoByteOrder::low_byte_first, DravoByteOrder::high_byte_first}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(c.element) << " " << (c.word ? c.word : "")
                                      << (order == DravoByteOrder::high_byte_first ? " high byte first" : ""));
      DravoSection s;
      s.dim_1 = 2;
      s.dim_2 = 2;
      s.element = c.element;
      s.byte_order = order;
      s.pixels = c.pixels;
      std::string bytes = dravo_encode({&s, 1});
      // For the Float and Real rows, the writer's FloatValue word is replaced in the header text
      // so that the reader is checked on words the writer never emits; the ASSERT stops the case
      // if the writer's spelling differs.
      if (c.word != nullptr) {
        const std::string written = "DataType = FloatValue ;";
        const std::size_t at = bytes.find(written);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, written.size(), "DataType = " + std::string(c.word) + " ;");
      }
      // A 2 by 2 region filling a 2 by 2 array, so data order is file order.
      const Outcome o = read(write("typed.edf", bytes), 2, 2, 1, 1, 2, 2);
      EXPECT_EQ(o.console, "");
      EXPECT_EQ(o.status, STATUS_GOOD);
      EXPECT_EQ(o.data, c.expected);
    }
  }
}

// One header per case, each followed by a read of a good file: no failure
// keeps the next file from being opened and read.
TEST_F(Dravo, HeadersAndTheirWarnings) {
  const std::string with_image_one = "Image = 1;DataType = UnsignedShort;";
  // Padded with blanks to 1023 bytes, so the closing brace is the 1024th byte, the last of the
  // first block, and the newline to be skipped is the first byte of the next one.
  std::string brace_at_1023 = "{\n" + with_image_one + "Dim_1 = 4;Dim_2 = 3;";
  brace_at_1023.resize(1023, ' ');
  brace_at_1023 += "}\n" + pixels_1_to_12();

  const char* const unsupported =
      "WARNING: The image data in this file has been written using an unsupported\n"
      "         data type. It cannot be input.\n";
  const char* const compression =
      "WARNING: The image data in this file has been written using a compression\n"
      "         algorithm. It cannot be input.\n";
  const char* const start_of_header = "WARNING: Error in reading start of header: image not input\n";
  // The stream layer's warning for a block that came back short. "no header here" has 14 bytes and
  // "{\nImage = 1;\nDim" has 16; a file of exactly 1024 x's fills the first block, so the second
  // brings 0.
  const auto short_read = [](int bytes) {
    return "WARNING: " + std::to_string(bytes) + " bytes input instead of 1024 requested\n";
  };

  const struct {
    const char* what;
    std::string file;
    std::string console;
    bool read;  // the 1 to 12 pixels delivered
    // Cases whose dimensions are unreadable, missing or narrower than the region expect 6; all
    // others expect 0, even those that print a warning.
    int retstat;
  } cases[] = {
      {"keywords and words in any case",
       section("iMaGe = 1;\nbyteORDER = lowbytefirst;\nDATATYPE = unsignedSHORT;\ndim_1 = 4;\nDim_2 = 3;\n"
               "compression = None;\n"),
       "", true, 0},
      {"no blanks, no byte order, compression NoSpecificValue",
       section("Image=1;DataType=UnsignedShort;Dim_1=4;Dim_2=3;Compression=nospecificvalue;"), "", true, 0},
      {"bytes below '\"' and of 0x80 and above before keywords and values",
       section("\x01\x1f\x80\xff\tImage =\x02\x90 1;\r\n DataType = UnsignedShort;Dim_1 =\t4;Dim_2 = 3;"), "",
       true, 0},
      {"text before the first brace", "HEADER FOLLOWS " + section(plain_body), "", true, 0},
      {"'!' ends a value", section("Image = 1!DataType = UnsignedShort!Dim_1 = 4;Dim_2 = 3;"), "", true, 0},
      {"keywords keep 64 characters",
       section(with_image_one + "Dim_1" + std::string(59, ' ') + "X = 4;Dim_2 = 3;"), "", true, 0},
      {"values keep 132 characters", section(with_image_one + "Dim_1 = 4;Dim_2 = 3" + std::string(131, ' ') + "x;"),
       "", true, 0},
      {"a header ending inside a keyword", section(std::string(plain_body) + "Title"), "", true, 0},
      {"any byte after the brace is skipped", section(plain_body, "Z"), "", true, 0},
      {"a header across the first block boundary", section(std::string(plain_body) + std::string(1100, ' ')), "",
       true, 0},
      {"a brace that ends the first block", brace_at_1023, "", true, 0},
      {"unknown byte order",
       section(std::string(plain_body) + "ByteOrder = MiddleEndian ;"),
       "WARNING: Problem of converting key value\n"
       "         Keyword = BYTEORDER\n"
       "         Value   = MiddleEndian\n",
       true, 0},
      {"a value that is no integer",
       section(with_image_one + "dim_1 = four;Dim_2 = 3;"),
       "WARNING: Problem of converting key value\n"
       "         Keyword = DIM_1\n"
       "         Value   = four\n",
       false, 6},
      {"the warning shows 50 characters",
       section(std::string(plain_body) + "Size = " + std::string(60, 'x') + ";"),
       "WARNING: Problem of converting key value\n"
       "         Keyword = SIZE\n"
       "         Value   = " + std::string(50, 'x') + "\n",
       true, 0},
      {"inner blanks are significant in words", section("Image = 1;DataType = Unsigned Short;Dim_1 = 4;Dim_2 = 3;"),
       unsupported, false, 0},
      {"an 8-bit type", section("Image = 1;DataType = UnsignedByte;Dim_1 = 4;Dim_2 = 3;"), unsupported, false, 0},
      {"a 64-bit type", section("Image = 1;DataType = DoubleValue;Dim_1 = 4;Dim_2 = 3;"), unsupported, false, 0},
      {"no data type has ever been given", section("Image = 1;Dim_1 = 4;Dim_2 = 3;"), unsupported, false, 0},
      {"a keyword with an inner blank is not recognised",
       section("Image = 1;Data Type = UnsignedShort;Dim_1 = 4;Dim_2 = 3;"), unsupported, false, 0},
      {"compressed data", section(std::string(plain_body) + "Compression = GZIP;"), compression, false, 0},
      {"compression refused before the data type is known",
       section("Image = 1;Compression = none, really;DataType = UnsignedShort;"), compression, false, 0},
      {"a stored array narrower than the region", section("Image = 1;DataType = UnsignedShort;Dim_1 = 3;Dim_2 = 3;"),
       "", false, 6},
      {"no dimensions", section("Image = 1;DataType = UnsignedShort;"), "", false, 6},
      // A header cut short by the end of the file: the stream layer's line for
      // the short block comes first.
      {"an empty file", "", short_read(0) + start_of_header, false, 0},
      {"no brace", "no header here", short_read(14) + start_of_header, false, 0},
      {"no brace in a whole block", std::string(1024, 'x'), short_read(0) + start_of_header, false, 0},
      {"the file ends inside a keyword", "{\nImage = 1;\nDim", short_read(16) + "WARNING: Error in reading keyword\n",
       false, 0},
      {"the file ends inside a value", "{\nImage = 1;\nDim_1 = 4",
       short_read(22) + "WARNING: Error in reading key value\n", false, 0},
      {"image 3 and no Size",
       section("Image = 3;DataType = UnsignedShort;Dim_1 = 4;Dim_2 = 3;"),
       "ERROR: The required \"Image\" number has not been found and I think that\n"
       "       there are no more \"Image\" sections, since the \"Size\" keyword\n"
       "       has not been found either\n"
       " \n"
       "        \"Image\" number        3was the last found\n",
       false, 0},
      {"image 2 with Size and nothing after it",
       section("Image = 2;Size = 1000;DataType = UnsignedShort;Dim_1 = 4;Dim_2 = 3;"),
       "INFO: \"Image\" number        2 has been found, continuing search ...\n" + short_read(95) +
           std::string(start_of_header),
       false, 0},
  };

  // A 2 by 1 file from the writer, read after every case to show that no failure keeps the next
  // file from being opened and read.
  DravoSection good;
  good.dim_1 = 2;
  good.dim_2 = 1;
  good.pixels = {5, 6};
  const std::string good_name = dir.file("good.edf");
  dravo_write(good_name, {&good, 1});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the carried type and byte order. Without this, the good file read at the end of the
    // previous case would give "no data type has ever been given" an UnsignedShort type, and that
    // case would read its pixels.
    detail::dravo_reset_state();
    const Outcome o = read(write("case.edf", c.file));
    EXPECT_EQ(o.console, c.console);
    EXPECT_EQ(o.status, STATUS_GOOD);
    // No case here sets a failure position: warnings and a nonzero retstat leave it empty.
    EXPECT_EQ(o.position, "");
    EXPECT_EQ(o.retstat, c.retstat);
    if (c.read) {
      EXPECT_EQ(o.xnumdat, 4);
      EXPECT_EQ(o.ynumdat, 3);
      EXPECT_EQ(o.data, values_1_to_12());
    } else {
      // A case that delivers nothing leaves both counts at -7 and all twelve elements untouched.
      EXPECT_EQ(o.xnumdat, -7);
      EXPECT_EQ(o.ynumdat, -7);
      EXPECT_EQ(o.data, std::vector<float>(12, untouched));
    }

    // The 2 by 1 region of the good file must give 5 and 6 with no message, whatever the previous
    // case did.
    const Outcome next = read(good_name, 2, 1, 1, 1, 2, 1);
    EXPECT_EQ(next.console, "");
    EXPECT_EQ(next.retstat, 0);
    EXPECT_EQ(next.data, (std::vector<float>{5, 6}));
  }
}

TEST_F(Dravo, SectionsOfOtherImagesAreSkipped) {
  // A 3 by 2 signed 16-bit section numbered NUMBER, holding FIRST to FIRST + 5 row by row.
  const auto image = [](int number, double first) {
    DravoSection s;
    s.image = number;
    s.dim_1 = 3;
    s.dim_2 = 2;
    s.element = DravoElement::signed_short;
    s.pixels = {first, first + 1, first + 2, first + 3, first + 4, first + 5};
    return s;
  };
  const std::string info2 = "INFO: \"Image\" number        2 has been found, continuing search ...\n";
  const std::string info5 = "INFO: \"Image\" number        5 has been found, continuing search ...\n";
  const struct {
    std::vector<DravoSection> sections;
    std::string console;
    std::vector<float> expected;  // a 2 by 2 region from (2, 1), in a 3 by 2 array
  } cases[] = {
      {{image(1, 10), image(2, 20)}, "", {11, 12, untouched, 14, 15, untouched}},
      {{image(2, 20), image(1, 10)}, info2, {11, 12, untouched, 14, 15, untouched}},
      {{image(2, 20), image(5, -50), image(1, 10)}, info2 + info5, {11, 12, untouched, 14, 15, untouched}},
  };
  // Region x 2 to 3, y 1 to 2 of image 1, whose values are 10 to 15: row 1 gives 11 and 12, row 2
  // gives 14 and 15. The array is 3 wide, so its third column stays untouched. An INFO line is
  // expected for each other image met before image 1, and none for those after it.
  for (const auto& c : cases) {
    const std::string name = dir.file("multi.edf");
    dravo_write(name, c.sections);
    const Outcome o = read(name, 3, 2, 2, 1, 3, 2);
    EXPECT_EQ(o.console, c.console);
    EXPECT_EQ(o.status, STATUS_GOOD);
    EXPECT_EQ(o.retstat, 0);
    EXPECT_EQ(o.xnumdat, 2);
    EXPECT_EQ(o.ynumdat, 2);
    EXPECT_EQ(o.data, c.expected);
  }
}

// The first file sets signed 16-bit, high byte first. The second names neither ("Data Type" with a
// blank is not a keyword), so FF FE reads as -2 and 01 03 as 259, where unsigned low byte first
// would give 65279 and 769.
TEST_F(Dravo, ElementTypeAndByteOrderCarryOverToTheNextFile) {
  DravoSection first;
  first.dim_1 = 2;
  first.dim_2 = 1;
  first.element = DravoElement::signed_short;
  first.byte_order = DravoByteOrder::high_byte_first;
  first.pixels = {-1, 258};
  const std::string first_name = dir.file("first.edf");
  dravo_write(first_name, {&first, 1});
  // No reset between the two reads: this read is what sets the state the second one relies on.
  ASSERT_EQ(read(first_name, 2, 1, 1, 1, 2, 1).data, (std::vector<float>{-1, 258}));

  // Neither data type nor byte order: signed 16-bit, high byte first, as before.
  const std::string second_name =
      write("second.edf", "{\nImage = 1;Dim_1 = 2;Dim_2 = 1;Data Type = FloatValue;}\n" +
                              bytes_of({0xFF, 0xFE, 0x01, 0x03}));
  const Outcome o = read(second_name, 2, 1, 1, 1, 2, 1);
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.data, (std::vector<float>{-2, 259}));
}

// The type and byte order kept from one file to the next belong to the thread
// that read the file; a thread that reads a file without them starts from
// what it is given, and is told whether its file named both.
TEST_F(Dravo, CarriedTypeAndOrderBelongToTheThread) {
  DravoSection named;
  named.dim_1 = 2;
  named.dim_2 = 1;
  named.element = DravoElement::signed_short;
  named.byte_order = DravoByteOrder::high_byte_first;
  named.pixels = {-1, 258};
  const std::string named_file = dir.file("named.edf");
  dravo_write(named_file, {&named, 1});
  const std::string bare_file =
      write("bare.edf", "{\nImage = 1;Dim_1 = 2;Dim_2 = 1;}\n" + bytes_of({0xFF, 0xFE, 0x01, 0x03}));
  const std::string type_only_file =
      write("type_only.edf", "{\nImage = 1;DataType = UnsignedShort;Dim_1 = 2;Dim_2 = 1;}\n" +
                                 bytes_of({0xFF, 0xFE, 0x01, 0x03}));

  ASSERT_EQ(read(named_file, 2, 1, 1, 1, 2, 1).data, (std::vector<float>{-1, 258}));
  EXPECT_TRUE(detail::dravo_last_read_named_both());
  const detail::DravoCarried after_named = detail::dravo_carried();
  // The four values the reader keeps after the named file; the test only compares them whole, and
  // after the type-only unsigned file just the second one differs.
  EXPECT_EQ(after_named, (detail::DravoCarried{2, true, false, true}));
  read(type_only_file, 2, 1, 1, 1, 2, 1);
  EXPECT_FALSE(detail::dravo_last_read_named_both());

  // Another thread starts from nothing: the bare file has no type there.
  detail::DravoCarried on_other_thread;
  // A thread that has read nothing sees a default-constructed value, so the carried state is per
  // thread.
  std::thread([&] { on_other_thread = detail::dravo_carried(); }).join();
  EXPECT_EQ(on_other_thread, detail::DravoCarried{});

  // Given the named file's values, another thread reads the bare file as the
  // named file's type and order, and leaves them as they were.
  std::vector<float> data(2, 0.0f);
  bool named_both = true;
  detail::DravoCarried left;
  std::thread([&] {
    // The other thread is given the named file's values before it reads the bare file, which names
    // neither type nor order and so reads as signed 16-bit, high byte first.
    detail::dravo_set_carried(after_named);
    Status local = STATUS_GOOD;
    int retstat = 0, xnumdat = 0, ynumdat = 0;
    ZEF_IN_DRAVO(2, 1, 1, 1, 2, 1, bare_file, retstat, xnumdat, ynumdat, data, local);
    named_both = detail::dravo_last_read_named_both();
    left = detail::dravo_carried();
  }).join();
  EXPECT_EQ(data, (std::vector<float>{-2, 259}));
  EXPECT_FALSE(named_both);
  // Reading a file that names neither leaves the given values as they were.
  EXPECT_EQ(left, after_named);
  // This thread's own values are those of its last file, the unsigned one.
  EXPECT_EQ(detail::dravo_carried(), (detail::DravoCarried{2, false, false, true}));
}

// Each invalid call returns before reading: the status tells which check failed, while retstat and
// data stay untouched. The order is xmaxdat, ymaxdat, the x range, then the y range. The second
// case (ymaxdat 0 and xstrelm 0) reports 180002, and the fifth (ystrelm 0 and xendelm 5) reports
// 180005. Range failures print the three values in fields six wide.
TEST_F(Dravo, ArgumentChecks) {
  const std::string name = write("plain.edf", section(plain_body));
  const struct {
    int xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm;
    Status status;
    std::string console;
  } cases[] = {
      {0, 3, 1, 1, 4, 3, 180001, ""},
      {4, 0, 0, 1, 4, 3, 180002, ""},
      {4, 3, 0, 1, 4, 3, 180005, "xstrelm, xendelm, xmaxdat =      0     4     4\n"},
      {4, 3, 3, 1, 2, 3, 180005, "xstrelm, xendelm, xmaxdat =      3     2     4\n"},
      {4, 3, 1, 0, 5, 3, 180005, "xstrelm, xendelm, xmaxdat =      1     5     4\n"},
      {4, 3, 1, 0, 4, 3, 180006, "ystrelm, yendelm, ymaxdat =      0     3     3\n"},
      {4, 3, 1, 3, 4, 2, 180006, "ystrelm, yendelm, ymaxdat =      3     2     3\n"},
      {4, 3, 1, 1, 4, 4, 180006, "ystrelm, yendelm, ymaxdat =      1     4     3\n"},
  };
  for (const auto& c : cases) {
    ST_DEF_SYSTEM(status);
    Outcome o;
    o.data.assign(12, untouched);
    ConsoleCapture console;
    ZEF_IN_DRAVO(c.xmaxdat, c.ymaxdat, c.xstrelm, c.ystrelm, c.xendelm, c.yendelm, name, o.retstat, o.xnumdat,
                 o.ynumdat, o.data, status);
    EXPECT_EQ(console.text(), c.console);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(st_position(), "Subroutine ZEF_IN_DRAVO V0.4");
    EXPECT_EQ(o.retstat, -5);
    EXPECT_EQ(o.data, std::vector<float>(12, untouched));
  }

  // DATA must hold XMAXDAT by YMAXDAT reals.
  ST_DEF_SYSTEM(status);
  // Only 11 reals for a 4 by 3 array: the size of DATA is checked together with YMAXDAT and gives
  // 180002.
  std::vector<float> small(11);
  int retstat = -5, xnumdat = -7, ynumdat = -7;
  ZEF_IN_DRAVO(4, 3, 1, 1, 4, 3, name, retstat, xnumdat, ynumdat, small, status);
  EXPECT_EQ(status, 180002);
}

TEST_F(Dravo, FilesThatCannotBeOpened) {
  // A missing file prints nothing, sets retstat 3 and status 1000, and records the reader's
  // position.
  const Outcome missing = read(dir.file("missing.edf"));
  EXPECT_EQ(missing.console, "");
  EXPECT_EQ(missing.retstat, 3);
  EXPECT_EQ(missing.status, 1000);
  EXPECT_EQ(missing.position, "Subroutine ZEF_IN_DRAVO V0.4");

  // Whatever is not a regular file is refused as one that cannot be opened
  // (and /dev/zero is not searched for ever for its header's brace).
  const test::SpecialFiles special(dir);
  for (const std::string& name : {special.fifo, special.link_to_fifo, special.folder, special.device,
                                  special.terminal}) {
    // FIFO, link, folder, device and terminal all get the same warning and codes as a missing
    // file, and no data is stored.
    const Outcome o = read(name);
    EXPECT_EQ(o.console, "WARNING: Input file is not a regular file: " + name + "\n");
    EXPECT_EQ(o.retstat, 3) << name;
    EXPECT_EQ(o.status, 1000) << name;
    EXPECT_EQ(o.position, "Subroutine ZEF_IN_DRAVO V0.4") << name;
    EXPECT_EQ(o.data, std::vector<float>(12, untouched)) << name;
  }

  // A blank name fails inside the open routine: status 180033 with its position, while retstat
  // keeps -5.
  const Outcome blank = read("    ");
  EXPECT_EQ(blank.console, "");
  EXPECT_EQ(blank.retstat, -5);
  EXPECT_EQ(blank.status, 180033);
  EXPECT_EQ(blank.position, "Subroutine FIO_FILEOPEN V0.3");

  // A normal read right after all these failures still succeeds.
  const Outcome next = read(write("plain.edf", section(plain_body)));
  EXPECT_EQ(next.status, STATUS_GOOD);
  EXPECT_EQ(next.retstat, 0);
  EXPECT_EQ(next.data, values_1_to_12());
}

TEST_F(Dravo, PixelDataEndingEarly) {
  std::string file = section(plain_body);
  // The 87-byte section cut by 14 leaves 10 of the 24 pixel bytes, the numbers in the warning.
  file.resize(file.size() - 14);
  const Outcome o = read(write("short.edf", file));
  EXPECT_EQ(o.console, "WARNING: 10 bytes input instead of 24 requested\n");
  // The short pixel read fails inside FIO_INP_2DI2 with 11005 and its position, yet retstat stays
  // 0 and no counts are returned.
  EXPECT_EQ(o.status, 11005);
  EXPECT_EQ(o.position, "Subroutine FIO_INP_2DI2 V0.5");
  EXPECT_EQ(o.retstat, 0);
  EXPECT_EQ(o.xnumdat, -7);

  const Outcome next = read(write("plain.edf", section(plain_body)));
  EXPECT_EQ(next.status, STATUS_GOOD);
  EXPECT_EQ(next.data, values_1_to_12());
}

TEST_F(Dravo, BadStatusOnEntryOnlyRecordsThePosition) {
  const std::string name = write("plain.edf", section(plain_body));
  // A bad status on entry: the reader only records its position and returns.
  status = 11005;
  std::vector<float> data(12, untouched);
  int retstat = -5, xnumdat = -7, ynumdat = -7;
  ConsoleCapture console;
  ZEF_IN_DRAVO(4, 3, 1, 1, 4, 3, name, retstat, xnumdat, ynumdat, data, status);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(status, 11005);
  EXPECT_EQ(st_position(), "Subroutine ZEF_IN_DRAVO V0.4");
  EXPECT_EQ(retstat, -5);
  EXPECT_EQ(data, std::vector<float>(12, untouched));
}

TEST_F(Dravo, ImagesLargerThanTwoGibibytes) {
  // 65536 by 20000 16-bit pixels, sparse except for the last two rows.
  constexpr int dim_1 = 65536;
  constexpr int dim_2 = 20000;
  const std::string header = "{\nImage = 1;DataType = SignedShort;Dim_1 = 65536;Dim_2 = 20000;}\n";
  const std::string name = write("large.edf", header);
  // resize_file adds 19998 rows of zeros after the header, and the last two rows are appended
  // after them. The offset is formed in uintmax_t because 19998 x 65536 x 2 = 2621177856 does not
  // fit an int.
  std::filesystem::resize_file(name, header.size() + (dim_2 - 2) * std::uintmax_t{dim_1} * 2);
  {
    std::vector<std::int16_t> rows(2 * dim_1, 0);
    rows[dim_1 - 1] = 3;
    rows[2 * dim_1 - 2] = -4;
    rows[2 * dim_1 - 1] = 5;
    std::FILE* f = std::fopen(name.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(rows.data(), sizeof(std::int16_t), rows.size(), f);
    std::fclose(f);
  }
  ASSERT_GT(std::filesystem::file_size(name), std::uintmax_t{1} << 31);
  // Columns 65535 to 65536 of rows 19999 to 20000, the last two elements of each of the last two
  // rows: 0, 3, -4, 5, all more than 2 GiB into the file.
  const Outcome o = read(name, 2, 2, dim_1 - 1, dim_2 - 1, dim_1, dim_2);
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.status, STATUS_GOOD);
  EXPECT_EQ(o.data, (std::vector<float>{0, 3, -4, 5}));
}

}  // namespace
}  // namespace zef
