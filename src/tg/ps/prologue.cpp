/*
 * Builds the PostScript text lines of an output file: the header comments, the drawing variables
 * and procedures (the prologue), and a separate block of cell-array procedures. Each record is one
 * line of the file, and definitions come before their first use, since PostScript binds names as
 * it reads them. The colour flag chooses between RGB variables with setrgbcolor and grey-only
 * variables with setgray. Sizes are derived from s.s by integer division, and the prologue ends by
 * scaling the coordinates and choosing the first font.
 */
#include "tg/ps/prologue.hpp"

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace zef::tg_ps {
namespace {

std::string sized(const char* name, int value) {
  char text[64];
  // The value is padded to four characters, giving for example "/pl_w    5 def".
  std::snprintf(text, sizeof text, "/%s %4d def", name, value);
  return text;
}

void add(std::vector<std::string>& records, std::initializer_list<const char*> lines) {
  for (const char* line : lines) records.emplace_back(line);
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// The colour of a drawing procedure: red, green and blue variables, or their green one as a grey.
std::string colour_of(std::string_view p, bool colour) {
  // A grey file defines only the _g variable of each procedure, so green serves as the grey level.
  return colour ? cat({p, "_r ", p, "_g ", p, "_b setrgbcolor"}) : cat({p, "_g setgray"});
}

// Defines a procedure that pops its colour off the stack. In colour, blue is on top, so it is
// called as "r g b pc"; in grey, it takes a single value.
std::string colour_setter(std::string_view name, std::string_view p, bool colour) {
  if (!colour) return cat({"/", name, " {/", p, "_g exch def} def"});
  return cat({"/", name, " {/", p, "_b exch def /", p, "_g exch def /", p, "_r exch def} def"});
}

}  // namespace

std::string landscape_record(const TgPsState& s) {
  char text[64];
  // For example, xmin 100 and width 400 give " 600 0 translate 90 rotate".
  std::snprintf(text, sizeof text, "%4d 0 translate 90 rotate", 2 * s.xmin + s.width);
  return text;
}

std::vector<std::string> prologue_records(const TgPsState& s) {
  const bool colour = s.colour;
  std::vector<std::string> r;
  add(r, {"%!PS-Adobe-2.0", "%%BoundingBox: 18 23 569 810", "%%Creator: Produced by the \"Tesk Graphics\" system",
          "%%Title: \"Tesk Graphics\" V1.3 PostScript Output", "%%Pages: (atend)",
          s.landscape == 1 ? "%%Orientation: Landscape" : "%%Orientation: Portrait", " "});

  r.emplace_back("% Definition of variables");
  // Colour variables hold 0 to 1 (a grey file keeps only the green ones, as
  // grey values); sizes are in page units, scaled to the page region.
  auto colour_variables = [&](std::string_view p) {
    if (colour) r.push_back(cat({"/", p, "_r 0 def"}));
    r.push_back(cat({"/", p, "_g 0 def"}));
    if (colour) r.push_back(cat({"/", p, "_b 0 def"}));
  };
  colour_variables("pl");
  // For example, s.s 7500 gives a line width of 5, a marker size of 50, a dash of 75, a dot of 10
  // and a gap of 30. An s.s below 1500 gives a line width of 0.
  r.push_back(sized("pl_w", s.s / 1500));
  r.emplace_back("/pl_t 0 def");
  colour_variables("pm");
  r.emplace_back("/pm_t 5 def");
  r.push_back(sized("pm_s", s.s / 150));
  r.push_back(sized("pm_w", s.s / 1500));
  // Round line joins, set with every stroke (a page ends with the graphics state reset).
  r.emplace_back("/l_join 1 def");
  r.push_back(sized("dash", s.s / 100));
  r.push_back(sized("dot", s.s / 750));
  r.push_back(sized("gap", s.s / 250));
  colour_variables("fa");
  colour_variables("tx");
  add(r, {"/tx_h 0 def", "/tx_v 0 def", "/tx_a 0 def", "/c_a 1 def", "/s_a 0 def"});

  r.emplace_back("% Definition of functions");
  r.push_back(colour_setter("pc", "pl", colour));
  r.push_back(colour_setter("mc", "pm", colour));
  r.push_back(colour_setter("fc", "fa", colour));
  r.push_back(colour_setter("tc", "tx", colour));
  // A font size of 0 (a font chosen before any text height) keeps the
  // prologue's size: a font scaled to nothing cannot show text.
  char font_procedure[128];
  // The procedure is called as "size font tf": font 2 selects Courier, and any other number
  // selects Times-Roman.
  std::snprintf(font_procedure, sizeof font_procedure,
                "/tf {2 eq {/Courier} {/Times-Roman} ifelse findfont exch dup 0 le {pop %d} if scalefont setfont} def",
                s.s / 60);
  add(r, {"/pw {/pl_w exch def} def",
          "/pt {/pl_t exch def} def",
          "/mt {/pm_t exch def} def",
          "/ms {/pm_s exch def} def",
          "/mw {/pm_w exch def} def",
          "/ta {/tx_v exch def /tx_h exch def} def",
          "/td {/tx_a exch def /c_a tx_a cos def /s_a tx_a sin def} def"});
  r.emplace_back(font_procedure);
  // Line type 2 is dashed, 3 is dotted, 4 is dash-dot, and any other type is solid.
  add(r, {"/l_type {pl_t 2 eq {[dash dash] dash 2 div setdash}",
          "  {pl_t 3 eq {[dot gap] 0 setdash}",
          "  {pl_t 4 eq {[dash gap dot gap] dash 2 div setdash} {[] 0 setdash} ifelse} ifelse} ifelse} def"});
  r.push_back(cat({"/l_set {pl_w setlinewidth l_join setlinejoin ", colour_of("pl", colour), " l_type} def"}));
  // pl, cl and fa take the coordinate pairs followed by their count N, move to the last pair
  // pushed and draw lines through the other N - 1. hl and vl draw one horizontal or vertical line
  // of a given length; dt draws a 2-unit dash centred on its point.
  add(r, {"/pl {1 sub 3 1 roll newpath moveto {lineto} repeat l_set stroke} def",
          "/cl {1 sub 3 1 roll newpath moveto {lineto} repeat closepath l_set stroke} def",
          "/hl {newpath moveto 0 rlineto l_set stroke} def",
          "/vl {newpath moveto 0 exch rlineto l_set stroke} def",
          "/dt {newpath exch 1 sub exch moveto 2 0 rlineto stroke} def",
          "/plus {/m_y exch def /m_x exch def newpath m_x pm_s sub m_y moveto pm_s 2 mul 0 rlineto",
          "  m_x m_y pm_s sub moveto 0 pm_s 2 mul rlineto stroke} def",
          "/star {2 copy cross plus} def",
          "/cross {/m_y exch def /m_x exch def /m_d pm_s 0.707 mul def newpath",
          "  m_x m_d sub m_y m_d sub moveto m_d 2 mul m_d 2 mul rlineto",
          "  m_x m_d sub m_y m_d add moveto m_d 2 mul m_d -2 mul rlineto stroke} def",
          "/cir {/m_y exch def /m_x exch def newpath m_x pm_s add m_y moveto m_x m_y pm_s 0 360 arc stroke} def"});
  // Takes its count from the stack and clears dashes first. Type 1 is drawn with width 10 and
  // round caps; every other type uses pm_w and butt caps, which are restored at the end.
  r.push_back(cat({"/pm {/m_n exch def ", colour_of("pm", colour), " [] 0 setdash"}));
  add(r, {"  pm_t 1 eq {10 setlinewidth 1 setlinecap} {pm_w setlinewidth 0 setlinecap} ifelse",
          "  m_n {pm_t 1 eq {dt} {pm_t 2 eq {plus} {pm_t 3 eq {star} {pm_t 4 eq {cir} {cross} ifelse} ifelse}",
          "  ifelse} ifelse} repeat 0 setlinecap} def"});
  r.push_back(cat({"/fa {1 sub 3 1 roll newpath moveto {lineto} repeat closepath ", colour_of("fa", colour),
                   " fill} def"}));
  // Text: the outline box of a string at the origin, and the string placed by
  // its alignment (offsets x_a, y_a turned with the text) and angle.
  add(r, {"/tx_box {gsave newpath 0 0 moveto false charpath flattenpath pathbbox grestore} def",
          "/tx {/t_y exch def /t_x exch def /t_s exch def",
          "  /x_a tx_h 2 eq {t_s stringwidth pop 2 div} {tx_h 3 eq {t_s stringwidth pop} {0} ifelse} ifelse def",
          "  /y_a tx_v 1 eq {(l) tx_box exch pop exch pop exch pop}",
          "    {tx_v 2 eq {(X) tx_box exch pop exch pop exch pop}",
          "    {tx_v 3 eq {(Xg) tx_box exch pop add 2 div exch pop}",
          "    {tx_v 5 eq {(g) tx_box pop pop exch pop}",
          "    {tx_v 6 eq {(X) tx_box exch pop add 2 div exch pop} {0} ifelse} ifelse} ifelse} ifelse} ifelse def"});
  r.push_back(cat({"  gsave ", colour_of("tx", colour)}));
  add(r, {"  t_x x_a c_a mul y_a s_a mul sub sub t_y x_a s_a mul y_a c_a mul add sub moveto",
          "  tx_a rotate t_s show grestore} def"});
  // Fills the rectangle white outside any clip; cr is the same procedure. The cell-array block
  // defines /ca again with six operands, and whichever definition the file executes later is the
  // one in force.
  r.push_back(cat({"/ca {/r_y2 exch def /r_x2 exch def /r_y1 exch def /r_x1 exch def gsave initclip ",
                   colour ? "1 1 1 setrgbcolor" : "1 setgray"}));
  add(r, {"  newpath r_x1 r_y1 moveto r_x2 r_y1 lineto r_x2 r_y2 lineto r_x1 r_y2 lineto closepath fill grestore} def",
          "/cr /ca load def",
          "/cp {/r_y2 exch def /r_x2 exch def /r_y1 exch def /r_x1 exch def initclip newpath",
          "  r_x1 r_y1 moveto r_x2 r_y1 lineto r_x2 r_y2 lineto r_x1 r_y2 lineto closepath clip newpath} def"});

  // Placed after the definitions, so every coordinate and size that follows is in tenths of the
  // default units.
  r.emplace_back("0.1 0.1 scale");
  char font[32];
  std::snprintf(font, sizeof font, "%4d 1 tf", s.s / 60);
  r.emplace_back(font);
  // This record is added only when landscape is 1, the same case that writes the Landscape
  // orientation header.
  if (s.landscape == 1) r.push_back(landscape_record(s));
  r.emplace_back("% End of prologue");
  return r;
}

// In colour, a 768-byte hex table (256 colours of three bytes) is read from the file before each
// image, and p2rgb expands each line of pixel indices into RGB bytes. ca takes x1, y1, x2, y2, nx
// and ny, scales the unit square to the rectangle, and reads nx x ny hex pixels of 8 bits each.
std::vector<std::string> cell_array_block(bool colour) {
  std::vector<std::string> r;
  r.emplace_back("% Cell-array procedures");
  if (colour) {
    // The colour table as 256 red, green, blue bytes, read from the file before
    // each image; p2rgb turns a line of pixel indices into a line of colours.
    add(r, {"/ct_string 768 string def",
            "/ct {currentfile ct_string readhexstring} def",
            "/p2rgb {/c_px exch def 0 1 c_px length 1 sub {/c_i exch def /c_k c_px c_i get 3 mul def",
            "  rgb_string c_i 3 mul ct_string c_k get put",
            "  rgb_string c_i 3 mul 1 add ct_string c_k 1 add get put",
            "  rgb_string c_i 3 mul 2 add ct_string c_k 2 add get put} for rgb_string} def"});
  }
  add(r, {"/ca {/c_ny exch def /c_nx exch def /c_y2 exch def /c_x2 exch def /c_y1 exch def /c_x1 exch def",
          "  gsave c_x1 c_y1 translate c_x2 c_x1 sub 1 add c_y2 c_y1 sub 1 add scale"});
  if (colour) {
    r.emplace_back(
        "  c_nx c_ny 8 [c_nx 0 0 c_ny 0 0] {currentfile pixel_string readhexstring pop p2rgb} false 3 colorimage");
  } else {
    r.emplace_back("  c_nx c_ny 8 [c_nx 0 0 c_ny 0 0] {currentfile pixel_string readhexstring pop} image");
  }
  r.emplace_back("  grestore} def");
  return r;
}

}  // namespace zef::tg_ps
