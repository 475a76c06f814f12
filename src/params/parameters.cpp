#include "params/parameters.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "io/messages.hpp"
#include "io/platform.hpp"
#include "io/tokens.hpp"
#include "io/units.hpp"

namespace zef {
namespace {

constexpr int PARAMETER_UNIT = 12;
constexpr int MAX_LINE_TOKENS = 10;
constexpr std::size_t KEYWORD_LENGTH = 30;
constexpr std::size_t SHORT_TEXT = 80;
constexpr std::size_t LONG_TEXT = 256;
// Lines are kept this far, so that a value cut by the end of the line that
// is interpreted can be told and refused.
constexpr std::size_t LONGEST_LINE = 4 * ZEF_PARAMETER_LINE_LENGTH;

// The file gives pixel sizes in micrometres and angles in degrees; the set
// holds metres and radians. Both factors are the 32-bit values the sister
// program assumes, so a value read here matches the one it wrote.
constexpr float MICROMETRES = 1.0e-6f;
constexpr float DEGREES = 0.017453292f;

constexpr std::array<std::string_view, 7> FILTER_TYPES = {"RAMP",   "RAMLAK",  "SHEPP_LOGAN", "COSINE",
                                                          "HAMMING", "HANN", "PARZEN"};
constexpr std::array<std::string_view, 2> PADDINGS = {"ZERO", "EDGE"};
constexpr std::array<std::string_view, 5> RING_METHODS = {"NONE", "SORTING", "FILTERING", "WAVELET_FFT", "ALL"};
constexpr std::array<std::string_view, 2> INPUT_LAYOUTS = {"DXCHANGE", "NXTOMO"};
constexpr std::array<std::string_view, 2> FLAT_AVERAGES = {"MEAN", "MEDIAN"};
constexpr std::array<std::string_view, 3> OUTPUT_FORMATS = {"RAW", "TIFF", "HDF5"};
constexpr std::array<std::string_view, 2> METHODS = {"DIRECT", "GRIDDING"};

using P = ZEF_PARAMETERS;
// The 40 keywords of the sister program, then the ones this program adds.
const auto keywords = std::to_array<ParameterKeyword>({
    {"NUM_FIRST_IMAGE", IntegerField{&P::NUM_FIRST_IMAGE}},
    {"NUM_LAST_IMAGE", IntegerField{&P::NUM_LAST_IMAGE}},
    {"FILE_INTERVAL", IntegerField{&P::FILE_INTERVAL}},
    {"FILE_PREFIX", TextField{&P::FILE_PREFIX, LONG_TEXT}},
    {"NUMBER_LENGTH_VARIES", LogicalField{&P::NUMBER_LENGTH_VARIES}},
    {"LENGTH_OF_NUMERICAL_PART", IntegerField{&P::LENGTH_OF_NUMERICAL_PART}},
    {"FILE_POSTFIX", TextField{&P::FILE_POSTFIX, SHORT_TEXT}},
    {"NUM_IMAGE_1", IntegerField{&P::NUM_IMAGE_1}},
    {"NUM_IMAGE_2", IntegerField{&P::NUM_IMAGE_2}},
    {"IMAGE_PIXEL_SIZE_1", RealField{&P::IMAGE_PIXEL_SIZE_1, MICROMETRES}},
    {"IMAGE_PIXEL_SIZE_2", RealField{&P::IMAGE_PIXEL_SIZE_2, MICROMETRES}},
    {"SUBTRACT_BACKGROUND", LogicalField{&P::SUBTRACT_BACKGROUND}},
    {"BACKGROUND_FILE", TextField{&P::BACKGROUND_FILE, LONG_TEXT}},
    {"CORRECT_FLATFIELD", LogicalField{&P::CORRECT_FLATFIELD}},
    {"FLATFIELD_CHANGING", LogicalField{&P::FLATFIELD_CHANGING}},
    {"FLATFIELD_FILE", TextField{&P::FLATFIELD_FILE, LONG_TEXT}},
    {"FF_NUM_FIRST_IMAGE", IntegerField{&P::FF_NUM_FIRST_IMAGE}},
    {"FF_NUM_LAST_IMAGE", IntegerField{&P::FF_NUM_LAST_IMAGE}},
    {"FF_FILE_INTERVAL", IntegerField{&P::FF_FILE_INTERVAL}},
    {"FF_PREFIX", TextField{&P::FF_PREFIX, LONG_TEXT}},
    {"FF_NUMBER_LENGTH_VARIES", LogicalField{&P::FF_NUMBER_LENGTH_VARIES}},
    {"FF_LENGTH_OF_NUMERICAL_PART", IntegerField{&P::FF_LENGTH_OF_NUMERICAL_PART}},
    {"FF_POSTFIX", TextField{&P::FF_POSTFIX, SHORT_TEXT}},
    {"TAKE_LOGARITHM", LogicalField{&P::TAKE_LOGARITHM}},
    {"ANGLE_OFFSET", RealField{&P::ANGLE_OFFSET, DEGREES}},
    {"ANGLE_BETWEEN_PROJECTIONS", RealField{&P::ANGLE_BETWEEN_PROJECTIONS, DEGREES}},
    {"ROTATION_VERTICAL", LogicalField{&P::ROTATION_VERTICAL}},
    {"OUTPUT_SINOGRAMS", LogicalField{&P::OUTPUT_SINOGRAMS}},
    {"OUTPUT_RECONSTRUCTION", LogicalField{&P::OUTPUT_RECONSTRUCTION}},
    {"ROTATION_AXIS_POSITION", RealField{&P::ROTATION_AXIS_POSITION, 1.0f}},
    {"OVERSAMPLING_FACTOR", IntegerField{&P::OVERSAMPLING_FACTOR}},
    {"SINOGRAM_MEGABYTES", IntegerField{&P::SINOGRAM_MEGABYTES}},
    {"OUTPUT_FILE", TextField{&P::OUTPUT_FILE, LONG_TEXT}},
    {"DISPLAY_GRAPHICS", LogicalField{&P::DISPLAY_GRAPHICS}},
    {"START_VOXEL_1", IntegerField{&P::START_VOXEL_1}},
    {"START_VOXEL_2", IntegerField{&P::START_VOXEL_2}},
    {"START_VOXEL_3", IntegerField{&P::START_VOXEL_3}},
    {"END_VOXEL_1", IntegerField{&P::END_VOXEL_1}},
    {"END_VOXEL_2", IntegerField{&P::END_VOXEL_2}},
    {"END_VOXEL_3", IntegerField{&P::END_VOXEL_3}},
    {"FILTER_TYPE", ChoiceField{&P::FILTER_TYPE, FILTER_TYPES}},
    {"INPUT_FILE", TextField{&P::INPUT_FILE, LONG_TEXT}},
    {"INPUT_LAYOUT", ChoiceField{&P::INPUT_LAYOUT, INPUT_LAYOUTS}},
    {"INPUT_FLATS_FILE", TextField{&P::INPUT_FLATS_FILE, LONG_TEXT}},
    {"INPUT_DARKS_FILE", TextField{&P::INPUT_DARKS_FILE, LONG_TEXT}},
    {"FLAT_AVERAGE", ChoiceField{&P::FLAT_AVERAGE, FLAT_AVERAGES}},
    {"OUTPUT_FORMAT", ChoiceField{&P::OUTPUT_FORMAT, OUTPUT_FORMATS}},
    {"RECONSTRUCTION_METHOD", ChoiceField{&P::RECONSTRUCTION_METHOD, METHODS}},
    {"GRIDDING_TOLERANCE", RealField{&P::GRIDDING_TOLERANCE, 1.0f}},
    {"GRIDDING_ALIASES", RealField{&P::GRIDDING_ALIASES, 1.0f}},
    {"GRIDDING_SINC_POWER", RealField{&P::GRIDDING_SINC_POWER, 1.0f}},
    {"FILTER_CUTOFF", RealField{&P::FILTER_CUTOFF, 1.0f}},
    {"PADDING", ChoiceField{&P::PADDING, PADDINGS}},
    {"RING_REMOVAL", ChoiceField{&P::RING_REMOVAL, RING_METHODS}},
    {"RING_SIZE", IntegerField{&P::RING_SIZE}},
    {"RING_LARGE_SIZE", IntegerField{&P::RING_LARGE_SIZE}},
    {"RING_SNR", RealField{&P::RING_SNR, 1.0f}},
    {"RING_SIGMA", RealField{&P::RING_SIGMA, 1.0f}},
    {"RING_WAVELET_LEVELS", IntegerField{&P::RING_WAVELET_LEVELS}},
    {"RING_WAVELET_SIGMA", RealField{&P::RING_WAVELET_SIGMA, 1.0f}},
    {"ZINGER_THRESHOLD", RealField{&P::ZINGER_THRESHOLD, 1.0f}},
    {"HALF_ACQUISITION", LogicalField{&P::HALF_ACQUISITION}},
    {"TIFF_16BIT_RANGE", WordsField{&P::TIFF_16BIT_RANGE}},
});

const ParameterKeyword* find_keyword(std::string_view keyword) {
  for (const auto& entry : keywords)
    if (entry.keyword == keyword) return &entry;
  return nullptr;
}

// Converts VALUE into the field; false when a number cannot be read.
bool assign(const ParameterKeyword& entry, const std::string& value, const std::string& words,
            ZEF_PARAMETERS& parameters, Status& status) {
  struct Visitor {
    const std::string& value;
    const std::string& words;
    ZEF_PARAMETERS& parameters;
    Status& status;
    bool operator()(const IntegerField& target) const {
      bool valid = false;
      IO_TOKTI(value, valid, parameters.*target.field, status);
      return valid;
    }
    bool operator()(const RealField& target) const {
      bool valid = false;
      float number = 0.0f;
      IO_TOKTR(value, valid, number, status);
      if (valid) parameters.*target.field = target.scale == 1.0f ? number : number * target.scale;
      return valid;
    }
    bool operator()(const LogicalField& target) const {
      parameters.*target.field = value == "YES";
      return true;
    }
    bool operator()(const TextField& target) const {
      parameters.*target.field = value.substr(0, target.length);
      return true;
    }
    bool operator()(const WordsField& target) const {
      parameters.*target.field = words;
      return true;
    }
    bool operator()(const ChoiceField& target) const {
      const std::string upper = IO_UPPER(value);
      for (std::string_view choice : target.choices)
        if (upper == choice) {
          parameters.*target.field = upper;
          return true;
        }
      return false;
    }
  };
  return std::visit(Visitor{value, words, parameters, status}, entry.target);
}

// Where the third word of LINE (the value of an assignment) starts and ends.
std::pair<std::size_t, std::size_t> value_span(std::string_view line) {
  const std::string_view separators = io_separators();
  std::size_t at = 0;
  std::pair<std::size_t, std::size_t> span;
  for (int word = 0; word < 3; ++word) {
    at = line.find_first_not_of(separators, at);
    if (at == std::string_view::npos) return {line.size(), line.size()};
    const std::size_t end = std::min(line.find_first_of(separators, at), line.size());
    span = {at, end};
    at = end;
  }
  return span;
}

std::string whole_value(std::string_view line) {
  const auto [begin, end] = value_span(line);
  return std::string(line.substr(begin, end - begin));
}

std::size_t value_end(std::string_view line) { return value_span(line).second; }

// The longest value ENTRY takes: its length for a text, else that of a word.
std::size_t value_room(const ParameterKeyword& entry) {
  if (const auto* text = std::get_if<TextField>(&entry.target)) return text->length;
  return IO_TOKEN_LENGTH;
}

// The parameter line as a comment or blank line is told apart from an assignment.
bool ignorable(std::string_view line) {
  const int start = IO_START(line);
  return SLEN(line) == 0 || start < 1 || line[static_cast<std::size_t>(start - 1)] == '!';
}

void write_read_failure(std::string_view file_name, int error, Status& status) {
  IO_WRITE("ERROR: Parameter file \"" + std::string(file_name) + "\" cannot be read: " +
               std::strerror(error),
           status);
}

}  // namespace

std::span<const ParameterKeyword> zef_parameter_keywords() { return keywords; }

void ZEF_PARSE_LINE(std::string_view line, int& return_status, ZEF_PARAMETERS& parameters,
                    Status& status) {
  if (!st_enter(status, "Subroutine ZEF_PARSE_LINE V0.8")) return;
  std::array<std::string, MAX_LINE_TOKENS> tokens;
  bool all_tokens = true;
  int num_tokens = 0;
  IO_TOKENS(line.substr(0, ZEF_PARAMETER_LINE_LENGTH), MAX_LINE_TOKENS, all_tokens, num_tokens,
            tokens, status);
  if (tokens[1] != "=") return;
  const std::string keyword = tokens[0].substr(0, KEYWORD_LENGTH);
  if (IO_UPPER(tokens[2]) == "N.A.") return;
  const ParameterKeyword* entry = find_keyword(keyword);
  if (entry == nullptr) return;
  // The value whole, as the line gives it: a value that does not fit its
  // parameter, or runs past the end of the line that is read, is refused
  // rather than cut into another name or number.
  const std::string value = whole_value(line);
  const std::size_t room = value_room(*entry);
  if (value.size() > room) {
    IO_WRITE("ERROR: The value of " + keyword + " is too long: " + std::to_string(value.size()) +
                 " characters, where at most " + std::to_string(room) + " fit",
             status);
    return_status = 1;
    return;
  }
  if (value_end(line) > ZEF_PARAMETER_LINE_LENGTH) {
    IO_WRITE("ERROR: The value of " + keyword + " runs past character " + std::to_string(ZEF_PARAMETER_LINE_LENGTH) +
                 " of its line, where the line is cut",
             status);
    return_status = 1;
    return;
  }
  std::string words = value;
  for (int i = 3; i < num_tokens && i < MAX_LINE_TOKENS && !tokens[static_cast<std::size_t>(i)].starts_with('!'); ++i)
    words += " " + tokens[static_cast<std::size_t>(i)];
  if (!assign(*entry, value, words, parameters, status)) {
    IO_WRITE("ERROR: Problem interpreting value associated keyword: " + keyword, status);
    IO_WRITE("       Value = " + value.substr(0, 70), status);
    return_status = 1;
  }
}

void ZEF_READ_PARAMETERS(std::string_view file_name, int& return_status, ZEF_PARAMETERS& parameters,
                         Status& status) {
  if (!st_enter(status, "Subroutine ZEF_READ_PARAMETERS V0.8")) return;
  const std::string name(file_name.substr(0, static_cast<std::size_t>(SLEN(file_name))));

  IO_OPEN_ASCIIFILE(false, "READ", PARAMETER_UNIT, name, return_status, status);
  if (return_status != 0) {
    IO_WRITE("ERROR: Parameter file not found", status);
    return_status = 1;
    return;
  }

  std::string line;
  errno = 0;
  const LineRead first = io_read_line(PARAMETER_UNIT, line, LONGEST_LINE);
  if (first == LineRead::error) {
    write_read_failure(name, errno != 0 ? errno : EIO, status);
    return_status = 2;
  } else if (first == LineRead::end_of_file ||
             std::string_view(line).substr(0, static_cast<std::size_t>(SLEN(line))) !=
                 ZEF_PARAMETER_FILE_FIRST_LINE) {
    IO_WRITE("ERROR: Parameter file \"" + name + "\" does not start with the line \"" +
                 std::string(ZEF_PARAMETER_FILE_FIRST_LINE) + "\"",
             status);
    return_status = 2;
  } else {
    parameters.parameter_text = line + "\n";
    for (;;) {
      errno = 0;
      const LineRead next = io_read_line(PARAMETER_UNIT, line, LONGEST_LINE);
      if (next == LineRead::end_of_file) break;
      if (next == LineRead::error) {
        write_read_failure(name, errno != 0 ? errno : EIO, status);
        return_status = 2;
        break;
      }
      parameters.parameter_text += line + "\n";
      if (!ignorable(line)) ZEF_PARSE_LINE(line, return_status, parameters, status);
    }
  }
  io_close_unit(PARAMETER_UNIT);
}

}  // namespace zef
