/*
 * Tests the text helpers and the token reader: meaningful length, first non-blank position, upper
 * case, integer to text, splitting a line into tokens, integer and real syntax checks, and
 * formatting a value as text. The converters report validity through a flag and leave the output
 * alone on invalid text; the cases check this by seeding values such as 555 or "unchanged".
 * io_set_separators changes the separators used by later IO_TOKENS calls until IO_DEF_SEPARATORS
 * puts the defaults back.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "io/tokens.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using Tokens = test::StatusTest;

// SLEN ignores trailing blanks, tabs, CR, LF and NULs. IO_START gives the 1-based position of the
// first character that is not a blank or tab (" \tx" gives 3), or -1 when there is none. IO_UPPER
// also drops trailing blanks. IO_ITOC must handle the minimum int.
TEST(Text, MeaningfulLengthFirstCharacterAndUpperCase) {
  EXPECT_EQ(SLEN(std::string(8, '\0')), 0);
  EXPECT_EQ(SLEN("ab \t\r\n"), 2);
  EXPECT_EQ(SLEN(""), 0);
  EXPECT_EQ(IO_START("     "), -1);
  EXPECT_EQ(IO_START(""), -1);
  EXPECT_EQ(IO_START(" \tx"), 3);
  EXPECT_EQ(IO_UPPER("abc Z1-q  "), "ABC Z1-Q");
  EXPECT_EQ(IO_ITOC(-1000000), "-1000000");
  EXPECT_EQ(IO_ITOC(0), "0");
  EXPECT_EQ(IO_ITOC(std::numeric_limits<int>::min()), "-2147483648");
}

// By default blanks, commas and tabs separate tokens, and a run of them counts as one, so "="
// splits only when it stands between separators. Tokens beyond max_tokens are dropped and
// all_tokens becomes false. A token longer than 132 characters is cut to 132, and slots past
// num_tokens are left untouched.
TEST_F(Tokens, SplitsAtBlanksCommasAndTabs) {
  const struct {
    std::string line;
    int max_tokens;
    std::vector<std::string> tokens;
    bool all_tokens;
  } cases[] = {
      {"A = B", 10, {"A", "=", "B"}, true},
      {"A=B", 10, {"A=B"}, true},
      {"A,,B", 10, {"A", "B"}, true},
      {"A B C", 2, {"A", "B"}, false},
      {"A B", 2, {"A", "B"}, true},
      {"\tKEY ,= ,value,  ", 10, {"KEY", "=", "value"}, true},
      {"", 10, {}, true},
      {"  ,\t, ", 10, {}, true},
      {std::string(140, 'x') + " y", 10, {std::string(132, 'x'), "y"}, true},
  };
  for (const auto& c : cases) {
    std::array<std::string, 10> tokens;
    tokens.fill("old");
    // Seeding the flag with the opposite of the expected value proves that IO_TOKENS sets it
    // either way.
    bool all_tokens = !c.all_tokens;
    int num_tokens = -1;
    IO_TOKENS(c.line, c.max_tokens, all_tokens, num_tokens, tokens, status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_EQ(all_tokens, c.all_tokens) << c.line;
    ASSERT_EQ(num_tokens, static_cast<int>(c.tokens.size())) << c.line;
    for (std::size_t i = 0; i < c.tokens.size(); ++i) EXPECT_EQ(tokens[i], c.tokens[i]) << c.line;
    for (std::size_t i = c.tokens.size(); i < tokens.size(); ++i) EXPECT_EQ(tokens[i], "old") << c.line;
  }
}

// Room for no tokens is a calling error, 10001, with IO_TOKENS's position.
TEST_F(Tokens, NoRoomForTokensIsAnError) {
  std::array<std::string, 2> tokens;
  bool all_tokens = true;
  int num_tokens = 0;
  IO_TOKENS("A B", 0, all_tokens, num_tokens, tokens, status);
  EXPECT_EQ(status, 10001);
  EXPECT_EQ(st_position(), "Subroutine IO_TOKENS V0.2");
}

// With ";" as the only separator, blanks no longer split, so "a b" stays one token. After the
// defaults are restored, ";" is an ordinary character.
TEST_F(Tokens, SeparatorsCanBeChangedAndRestored) {
  std::array<std::string, 4> tokens;
  bool all_tokens = true;
  int num_tokens = 0;
  io_set_separators(";");
  IO_TOKENS("a b;c", 4, all_tokens, num_tokens, tokens, status);
  EXPECT_EQ(num_tokens, 2);
  EXPECT_EQ(tokens[0], "a b");
  IO_DEF_SEPARATORS(status);
  IO_TOKENS("a b;c", 4, all_tokens, num_tokens, tokens, status);
  EXPECT_EQ(num_tokens, 2);
  EXPECT_EQ(tokens[0], "a");
  EXPECT_EQ(tokens[1], "b;c");
}

// Blanks anywhere are ignored, so " 4 2" is 42. A sign is allowed only at the front. Values
// outside the int range, points, exponents, stray characters, a lone sign, and empty or blank text
// are all invalid.
TEST_F(Tokens, IntegerSyntax) {
  const struct {
    const char* text;
    bool valid;
    int value;
  } cases[] = {
      {"+42", true, 42},
      {" 4 2", true, 42},
      {"-17  ", true, -17},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int>::min()},
      {"2147483648", false, 0},
      {"12345678901", false, 0},
      {"99999999999999999999999", false, 0},
      {"4.0", false, 0},
      {"1e3", false, 0},
      {"12a", false, 0},
      {"4-2", false, 0},
      {"--4", false, 0},
      {"-", false, 0},
      {"", false, 0},
      {"   ", false, 0},
  };
  for (const auto& c : cases) {
    bool valid = !c.valid;
    int value = 555;
    IO_TOKTI(c.text, valid, value, status);
    EXPECT_EQ(valid, c.valid) << '"' << c.text << '"';
    EXPECT_EQ(value, c.valid ? c.value : 555) << '"' << c.text << '"';
  }
  EXPECT_EQ(status, STATUS_GOOD);
}

// The accepted forms are an E or D exponent in either case, a bare sign after the mantissa as
// exponent ("1.5-3"), a *10^ or *10** power, a trailing % multiplying by 0.01, PI alone, and a
// bare trailing E. Text with no mantissa, a signed PI, other products, a lone point, two points,
// values beyond float range, NAN, inf and hex are all rejected.
TEST_F(Tokens, RealSyntax) {
  const struct {
    const char* text;
    bool valid;
    float value;
  } cases[] = {
      {"1.5E3", true, 1500.0f},
      {"1.5e3", true, 1500.0f},
      {"1.5D2", true, 150.0f},
      {"1.5d-2", true, 0.015f},
      {"1.5-3", true, 1.5e-3f},
      {"1.5+3", true, 1500.0f},
      {"-2", true, -2.0f},
      {"12", true, 12.0f},
      {" 2 . 5 ", true, 2.5f},
      {".5", true, 0.5f},
      {"7.", true, 7.0f},
      {"2E3", true, 2000.0f},
      {"2e-1", true, 0.2f},
      {"2*10^3", true, 2000.0f},
      {"2*10**3", true, 2000.0f},
      {"1.5*10**-3", true, 1.5e-3f},
      {"50%", true, 50.0f * 0.01f},
      {"pi", true, 3.1415926f},
      {"PI%", true, 3.1415926f * 0.01f},
      {"1e", true, 1.0f},
      {"abc", false, 0.0f},
      {"E5", false, 0.0f},
      {"-PI", false, 0.0f},
      {"3*5", false, 0.0f},
      {"2*10^", false, 0.0f},
      {".", false, 0.0f},
      {"1.2.3", false, 0.0f},
      {"1e50", false, 0.0f},
      {"NAN", false, 0.0f},
      {"inf", false, 0.0f},
      {"0x10", false, 0.0f},
      {"", false, 0.0f},
  };
  for (const auto& c : cases) {
    bool valid = !c.valid;
    float value = 555.0f;
    IO_TOKTR(c.text, valid, value, status);
    EXPECT_EQ(valid, c.valid) << '"' << c.text << '"';
    // The percent cases are written as the same float product (50.0f * 0.01f), so exact equality
    // is expected.
    EXPECT_EQ(value, c.valid ? c.value : 555.0f) << '"' << c.text << '"';
  }
  EXPECT_EQ(status, STATUS_GOOD);
}

// With a bad status the value stays 3, and IO_TOKTI's position is recorded.
TEST_F(Tokens, ConversionsDoNothingOnBadStatus) {
  status = 10001;
  bool valid = false;
  int value = 3;
  IO_TOKTI("42", valid, value, status);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(st_position(), "Subroutine IO_TOKTI V0.6");
}

// In exponent form there is one digit before the point and num_decimals after it, and rounding can
// carry into the exponent: 0.0099999 gives "1.00E-2". A negative value that rounds to zero loses
// its sign. strip_zeros drops trailing zeros and then the point. With the exponent allowed, 123456
// in 5 characters is not written; without it, "123456.00" is written even though it exceeds
// max_chars.
TEST_F(Tokens, ValueToText) {
  const struct {
    float value;
    int max_chars;
    int num_decimals;
    bool keep_point;
    bool strip_zeros;
    bool allow_exponent;
    bool written;
    const char* text;
  } cases[] = {
      {0.005f, 10, 2, false, false, true, true, "5.00E-3"},
      {0.5f, 5, 4, false, true, false, true, "0.5"},
      {1.0f, 5, 4, false, true, false, true, "1"},
      {0.0f, 5, 4, false, true, false, true, "0"},
      {2.346f, 10, 2, false, false, false, true, "2.35"},
      {-2.346f, 10, 2, false, false, false, true, "-2.35"},
      {-0.001f, 10, 2, false, false, false, true, "0.00"},
      {-0.001f, 10, 2, false, true, false, true, "0"},
      {42.0f, 5, 0, true, false, false, true, "42."},
      {42.0f, 5, 0, false, false, false, true, "42"},
      {1.234e8f, 10, 2, false, false, true, true, "1.23E8"},
      {123456.0f, 5, 2, false, false, true, false, "unchanged"},
      {123456.0f, 5, 2, false, false, false, true, "123456.00"},
      {-0.0042f, 10, 1, false, false, true, true, "-4.2E-3"},
      {0.0099999f, 10, 2, false, false, true, true, "1.00E-2"},
      {1.0e-35f, 10, 2, false, false, true, true, "0.00"},
      {2.5e-4f, 10, 3, false, true, true, true, "2.5E-4"},
  };
  for (const auto& c : cases) {
    bool written = !c.written;
    std::string text = "unchanged";
    IO_VTOC(c.value, c.max_chars, c.num_decimals, c.keep_point, c.strip_zeros, c.allow_exponent,
            written, text, status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_EQ(written, c.written) << c.value << " " << c.num_decimals;
    EXPECT_EQ(text, c.text) << c.value << " " << c.num_decimals;
  }
}

TEST_F(Tokens, ValueToTextRefusesImpossibleWidths) {
  const struct {
    int max_chars;
    int num_decimals;
    Status status;
  } cases[] = {{0, 0, 10017}, {5, -1, 10017}, {5, 6, 10013}};
  // Each case resets first so that IO_VTOC's position is recorded again. max_chars 0 or negative
  // decimals give 10017, and 6 decimals in 5 characters gives 10013.
  for (const auto& c : cases) {
    ST_DEF_SYSTEM(status);
    bool written = false;
    std::string text;
    IO_VTOC(1.0f, c.max_chars, c.num_decimals, false, false, false, written, text, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(st_position(), "Subroutine IO_VTOC V0.6");
  }
}

}  // namespace
}  // namespace zef
