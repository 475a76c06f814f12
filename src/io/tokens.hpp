// Blank-padded text, tokens, the number syntax of the system and number formatting.
//
// Texts are std::string; where the system's fixed-length texts are observable
// (tokens cut to 132 characters, trailing blanks not meaningful) the routines
// follow those rules.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "io/status.hpp"

namespace zef {

inline constexpr std::size_t IO_TOKEN_LENGTH = 132;
inline constexpr std::size_t IO_MAX_SEPARATORS = 256;

// Position (1-based) of the last character that is none of blank, NUL, tab,
// line feed and carriage return; 0 when there is none.
int SLEN(std::string_view string);

// Position (1-based) of the first character that is neither blank nor tab; -1 when none.
int IO_START(std::string_view string);

// Upper-case copy up to SLEN(STRING); the meaningless tail is dropped.
std::string IO_UPPER(std::string_view string);

// Decimal digits of VALUE, "-" in front when negative.
std::string IO_ITOC(int value);

// The separator set shared by IO_TOKENS: the characters and their count.
std::string_view io_separators();
void io_set_separators(std::string_view separators);  // at most 256 characters

// Sets the separators to blank, comma and tab.
void IO_DEF_SEPARATORS(Status& status);

// Splits STRING into at most MAX_TOKENS tokens (each cut to 132 characters)
// stored in TOKENS[0 .. NUM_TOKENS-1]; later elements are left as they were.
// ALL_TOKENS is false when STRING held more than MAX_TOKENS tokens.
// MAX_TOKENS below 1, or more than TOKENS can hold, gives status 10001.
void IO_TOKENS(std::string_view string, int max_tokens, bool& all_tokens, int& num_tokens,
               std::span<std::string> tokens, Status& status);

// Integer from text: blanks ignored, optional sign, decimal digits, 32-bit range.
// VALID false and VALUE unchanged when the text is empty or not an integer.
void IO_TOKTI(std::string_view string, bool& valid, int& value, Status& status);

// Real from text: ordinary reals (E or D exponents, or a signed exponent alone
// as in 1.5-3) and the forms 12, 2E3, 2*10^3, 2*10**3, 50%, PI.
// VALID false and VALUE unchanged when the text cannot be read.
void IO_TOKTR(std::string_view string, bool& valid, float& value, Status& status);

// Real to text with NUM_DECIMALS decimals in at most MAX_CHARS characters
// (fixed form; exponent form when allowed and needed). WRITTEN false when the
// exponent form does not fit; STRING is then unchanged.
void IO_VTOC(float value, int max_chars, int num_decimals, bool keep_point, bool strip_zeros,
             bool allow_exponent, bool& written, std::string& string, Status& status);

}  // namespace zef
