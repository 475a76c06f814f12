// The fixed text of PostScript files: header, prologue and the cell-array
// procedure block. Not for use outside src/tg/ps.
#pragma once

#include <string>
#include <vector>

#include "tg/ps/tg_ps.hpp"

namespace zef::tg_ps {

// The header and prologue for the page region, formats and sizes of STATE,
// one record per element, ending with "% End of prologue".
std::vector<std::string> prologue_records(const TgPsState& state);

// The record that turns the page by 90 degrees for landscape files.
std::string landscape_record(const TgPsState& state);

// The cell-array procedures of a colour or a grey file.
std::vector<std::string> cell_array_block(bool colour);

}  // namespace zef::tg_ps
