/*
 * Scans, converts and formats the system's blank-padded texts. SLEN gives the meaningful length
 * that IO_UPPER, IO_TOKENS, IO_TOKTI and IO_TOKTR cut their input to. IO_TOKENS splits on a
 * separator set held in one process-wide string, which IO_DEF_SEPARATORS resets and
 * io_set_separators replaces. IO_TOKTR first tries an ordinary real through read_real_field, then
 * rewrites the extra forms into that syntax and reads again. IO_VTOC chooses fixed or exponent
 * form, rounds by shifting before it cuts the digits, and passes the text to tidy_number.
 */
#include "io/tokens.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace zef {
namespace {

// IO_TOKENS reads this on every call, so a change applies to every later split in the process.
std::string g_separators = " ,\t";

// Besides blank these are NUL padding and the line ends that a read can leave behind.
bool is_meaningless(char c) { return c == ' ' || c == '\0' || c == '\t' || c == '\n' || c == '\r'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads FIELD the way a formatted read of a real field does: blanks are
// ignored, then an optional sign, digits with an optional decimal point, and
// an optional exponent written as E or D (either case) followed by an
// optionally signed integer, or as a signed integer alone ("1.5-3").
// Fields of up to 14 characters are read in 32-bit precision, longer ones in
// 64-bit precision and rounded to 32 bits once. Infinite results are refused.
std::optional<float> read_real_field(std::string_view field) {
  // Blanks anywhere in the field are dropped, so "1 2.5" reads as 12.5.
  std::string s;
  for (char c : field)
    if (c != ' ') s.push_back(c);
  std::size_t i = 0;
  // The field is rebuilt in the C syntax that strtof accepts, with any exponent marker written as
  // 'e'.
  std::string normal;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal.push_back(s[i++]);
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { normal.push_back(s[i++]); ++digits; }
  if (i < s.size() && s[i] == '.') {
    normal.push_back(s[i++]);
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { normal.push_back(s[i++]); ++digits; }
  }
  // At least one mantissa digit is required, so "." and "+" are refused while ".5" and "5." are
  // read.
  if (digits == 0) return std::nullopt;
  if (i < s.size()) {
    // A bare sign after the mantissa starts the exponent: "1.5-3" becomes "1.5e-3" here. Any other
    // character ends the read with a refusal.
    const char c = upper(s[i]);
    if (c == 'E' || c == 'D') ++i;
    else if (c != '+' && c != '-') return std::nullopt;
    normal.push_back('e');
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal.push_back(s[i++]);
    std::size_t exponent_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { normal.push_back(s[i++]); ++exponent_digits; }
    // The exponent needs digits and must end the field, so "2E" and "2E3X" are refused.
    if (exponent_digits == 0 || i != s.size()) return std::nullopt;
  }
  float value;
  // The 14-character limit counts the field as given, blanks included.
  if (field.size() <= 14) {
    value = std::strtof(normal.c_str(), nullptr);
  } else {
    value = static_cast<float>(std::strtod(normal.c_str(), nullptr));
  }
  // Overflow to infinity is refused; an underflow to zero or to a tiny value is kept.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The last touches of a formatted number: a leading zero before a bare
// point when ROOM (characters beside the decimals) allows it, "0" for nothing
// left, and no minus sign on a zero. Kept out of line: inlined, GCC 12 at -O3
// takes the moved-in string for uninitialised.
[[gnu::noinline]] std::string tidy_number(std::string text, int room) {
  const std::string_view t = text;
  // An empty text, or a lone point or minus left after the cut, becomes "0".
  if (t.empty() || t == "." || t == "-") return std::string(1, '0');
  // With room 2, ".5" becomes "0.5"; "-.5" needs room 3 to become "-0.5".
  if (t.starts_with(".") && room >= 2) text.insert(text.begin(), '0');
  else if (t.starts_with("-.") && room >= 3) text.insert(text.begin() + 1, '0');
  const std::string_view tidied = text;
  // For example "-0.0" becomes "0.0".
  if (tidied == "-0." || tidied == "-0" || tidied == "-0.0" || tidied == "-0.00") text.erase(text.begin());
  return text;
}

}  // namespace

int SLEN(std::string_view string) {
  for (std::size_t i = string.size(); i > 0; --i)
    if (!is_meaningless(string[i - 1])) return static_cast<int>(i);
  return 0;
}

int IO_START(std::string_view string) {
  for (std::size_t i = 0; i < string.size(); ++i)
    if (string[i] != ' ' && string[i] != '\t') return static_cast<int>(i + 1);
  return -1;
}

std::string IO_UPPER(std::string_view string) {
  // upper changes only a to z, so the result does not depend on the C locale.
  std::string result(string.substr(0, static_cast<std::size_t>(SLEN(string))));
  std::transform(result.begin(), result.end(), result.begin(), upper);
  return result;
}

std::string IO_ITOC(int value) { return std::to_string(value); }

std::string_view io_separators() { return g_separators; }

void io_set_separators(std::string_view separators) {
  // With an empty set no character separates, and the whole meaningful text becomes one token.
  g_separators.assign(separators.substr(0, IO_MAX_SEPARATORS));
}

void IO_DEF_SEPARATORS(Status& status) {
  if (!st_enter(status, "Subroutine IO_DEF_SEPARATORS V0.1")) return;
  g_separators = " ,\t";
}

void IO_TOKENS(std::string_view string, int max_tokens, bool& all_tokens, int& num_tokens,
               std::span<std::string> tokens, Status& status) {
  constexpr std::string_view position = "Subroutine IO_TOKENS V0.2";
  if (!st_enter(status, position)) return;
  // Checked before NUM_TOKENS and ALL_TOKENS are set, so on this error both keep their old values.
  if (max_tokens < 1 || static_cast<std::size_t>(max_tokens) > tokens.size()) {
    st_fail(status, ST_MOD_IO, ST_ARRAY_DIM1, position);
    return;
  }
  const auto is_separator = [](char c) { return g_separators.find(c) != std::string::npos; };
  // Only the text up to SLEN is scanned, so trailing padding never forms a token, even when blank
  // is not a separator.
  const auto n = static_cast<std::size_t>(SLEN(string));
  num_tokens = 0;
  all_tokens = true;
  std::size_t p = 0;
  for (;;) {
    while (p < n && is_separator(string[p])) ++p;
    if (p >= n) return;
    std::size_t end = p;
    while (end < n && !is_separator(string[end])) ++end;
    // The limit is tested only after a further token is found, so exactly MAX_TOKENS tokens leave
    // ALL_TOKENS true. For example "a b c" with MAX_TOKENS 2 stores a and b and sets ALL_TOKENS
    // false.
    if (num_tokens >= max_tokens) {
      all_tokens = false;
      return;
    }
    // A token is cut to IO_TOKEN_LENGTH, but p moves to its real end, so the cut-off rest does not
    // become a new token.
    tokens[static_cast<std::size_t>(num_tokens++)].assign(string.substr(p, std::min(end - p, IO_TOKEN_LENGTH)));
    p = end;
  }
}

void IO_TOKTI(std::string_view string, bool& valid, int& value, Status& status) {
  if (!st_enter(status, "Subroutine IO_TOKTI V0.6")) return;
  valid = false;
  const std::string_view field = string.substr(0, static_cast<std::size_t>(SLEN(string)));
  bool negative = false;
  bool sign_allowed = true;
  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  for (char c : field) {
    if (c == ' ') continue;
    // Only one sign is taken, and only before any digit; a second sign, or a sign after a digit,
    // fails the character test below.
    if ((c == '+' || c == '-') && sign_allowed) {
      negative = c == '-';
      sign_allowed = false;
      continue;
    }
    if (c < '0' || c > '9') return;
    sign_allowed = false;
    magnitude = magnitude * 10 + (c - '0');
    // Stopping once the magnitude passes 2^32 keeps the 64-bit sum from overflowing on long digit
    // strings. The exact 32-bit range is tested at the end.
    if (magnitude > std::int64_t{1} << 32) return;  // far beyond the 32-bit range
    ++digits;
  }
  if (digits == 0) return;
  const std::int64_t result = negative ? -magnitude : magnitude;
  // The sign is applied before this test, so -2147483648 is accepted and 2147483648 is refused.
  if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max()) return;
  value = static_cast<int>(result);
  valid = true;
}

void IO_TOKTR(std::string_view string, bool& valid, float& value, Status& status) {
  if (!st_enter(status, "Subroutine IO_TOKTR V0.6")) return;
  valid = false;
  const std::string_view field = string.substr(0, static_cast<std::size_t>(SLEN(string)));
  if (field.empty()) return;
  const bool has_point = field.find('.') != std::string_view::npos;
  // Without a point this attempt is skipped, and "12" is read through the point added below.
  if (has_point) {
    if (const auto direct = read_real_field(field)) {
      value = *direct;
      valid = true;
      return;
    }
  }

  // The extra forms: 2E3, 2D3, 2*10^3, 2*10**3, 50%, PI, 12.
  const std::string s = IO_UPPER(field.substr(0, 30));
  std::string mantissa;
  std::optional<std::string> exponent;
  // Each part is cut to 20 characters.
  const auto keep = [](std::string_view text) { return std::string(text.substr(0, 20)); };
  std::size_t e = s.find('E');
  if (e == std::string::npos) e = s.find('D');
  if (e != std::string::npos) {
    mantissa = keep(std::string_view(s).substr(0, e));
    // An exponent is taken only when the marker has text on both sides of it.
    if (e > 0 && e + 1 < s.size()) exponent = keep(std::string_view(s).substr(e + 1));
  } else if (const auto star = s.find('*'); star != std::string::npos) {
    const std::string_view rest = std::string_view(s).substr(star);
    mantissa = keep(std::string_view(s).substr(0, star));
    // Any other text after a star refuses the whole input, e.g. "2*5".
    if (rest.starts_with("*10^")) exponent = keep(rest.substr(4));
    else if (rest.starts_with("*10**")) exponent = keep(rest.substr(5));
    else return;
  } else {
    mantissa = keep(s);
  }
  // "50%" loses its sign here, becomes "50." below and is scaled to 0.5 at the end.
  const bool percent = !mantissa.empty() && mantissa.back() == '%';
  if (percent) mantissa.pop_back();
  // For example "2*10^3" gives mantissa "2.", the text "2.e3" and the value 2000.
  if (mantissa == "PI") mantissa = "3.1415926";
  else if (!has_point && !mantissa.empty()) mantissa.push_back('.');

  const std::string text = exponent ? mantissa + "e" + *exponent : mantissa;
  if (text.empty()) return;
  const auto read = read_real_field(text);
  if (!read) return;
  value = percent ? *read * 0.01f : *read;
  valid = true;
}

void IO_VTOC(float value, int max_chars, int num_decimals, bool keep_point, bool strip_zeros,
             bool allow_exponent, bool& written, std::string& string, Status& status) {
  constexpr std::string_view position = "Subroutine IO_VTOC V0.6";
  if (!st_enter(status, position)) return;
  if (max_chars < 1 || num_decimals < 0) return st_fail(status, ST_MOD_IO, ST_INT_RANGE_DIM1, position);
  if (num_decimals > max_chars) return st_fail(status, ST_MOD_IO, ST_RELATION_DIM1, position);

  // This is the room for digits left of the point. A point takes one place when it is kept or
  // decimals are wanted, and a minus sign takes another. For example max_chars 8, 2 decimals and a
  // negative value give 4, so fixed form holds magnitudes up to 9999.
  int before_point = (keep_point || num_decimals != 0) ? max_chars - num_decimals - 1 : max_chars;
  if (value < 0.0f) --before_point;
  const double upper_limit = std::pow(10.0, before_point) - 1.0;
  // One unit of the last decimal.
  const float lower = static_cast<float>(std::pow(10.0, -num_decimals));
  const float magnitude = std::fabs(value);
  // Zero and magnitudes below 1e-31 always stay in fixed form.
  const bool exponent_form =
      allow_exponent && magnitude >= 1.0e-31f && (magnitude > upper_limit || magnitude < lower);

  std::string result;
  char buffer[512];
  if (!exponent_form) {
    // Half away from zero at the last decimal; 0.499 rather than 0.5 so that
    // a value already exact at that decimal is not pushed up.
    float rounded = value;
    if (value > 0.0f) rounded = value + lower * 0.499f;
    else if (value < 0.0f) rounded = value - lower * 0.499f;
    // %.20f prints the digits in full, and the text is then cut NUM_DECIMALS places after the
    // point. The cut only truncates, so the shift above does the rounding: 1.236 with 2 decimals
    // becomes 1.24099… and is cut to "1.24".
    std::snprintf(buffer, sizeof buffer, "%.20f", static_cast<double>(rounded));
    const std::string_view text(buffer);
    const std::size_t point = text.find('.');
    result = std::string(text.substr(0, point + 1 + static_cast<std::size_t>(num_decimals)));
  } else {
    int e = static_cast<int>(std::floor(std::log10(static_cast<double>(magnitude))));
    // This is just under half a unit of the last mantissa decimal, scaled to the decade. For
    // example 12355 with 2 decimals has e 4 and a shift of 49.99; the result 12404.99 gives
    // mantissa 1.240499…, cut to 1.24.
    const float shift = static_cast<float>(std::pow(10.0, e)) * lower * 0.4999f;
    const float rounded = value < 0.0f ? value - shift : value + shift;
    double mantissa = static_cast<double>(rounded) / std::pow(10.0, e);
    // For example 9999 with 1 decimal becomes 10048.99, giving mantissa 10.05, which is turned
    // into 1.005 with e 4 and printed as "1.0E4".
    if (std::fabs(mantissa) >= 10.0) {  // rounding carried into a new decade
      mantissa /= 10.0;
      ++e;
    }
    const std::string exponent_text = IO_ITOC(e);
    // The sign, a digit, the point, the decimals, E and the exponent digits: "-1.23E4" needs
    // 1+2+2+1+1 = 7.
    const int needed = (value < 0.0f ? 1 : 0) + 2 + num_decimals + 1 + static_cast<int>(exponent_text.size());
    if (needed > max_chars) {
      written = false;
      return;
    }
    std::snprintf(buffer, sizeof buffer, "%.20f", mantissa);
    const std::string_view text(buffer);
    const std::size_t point = text.find('.');
    result = std::string(text.substr(0, point + 1 + static_cast<std::size_t>(num_decimals))) + "E" + exponent_text;
  }
  written = true;

  if (strip_zeros) {
    const std::size_t e = result.find('E');
    // Only the part before E is stripped, so an exponent such as E10 keeps its zero; "1.500E3"
    // becomes "1.5E3".
    std::string tail = e == std::string::npos ? "" : result.substr(e);
    std::string head = result.substr(0, e);
    if (head.find('.') != std::string::npos)
      while (!head.empty() && head.back() == '0') head.pop_back();
    result = head + tail;
  }
  // This drops the point left by 0 decimals ("2.") or by stripping ("3.00" to "3.").
  if (!keep_point && !result.empty() && result.back() == '.') result.pop_back();

  string = tidy_number(std::move(result), max_chars - num_decimals);
}

}  // namespace zef
