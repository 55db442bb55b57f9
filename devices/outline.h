// A text's glyphs as outlines, for the formats whose own fonts lack them:
// Pango lays the text out with the fonts fontconfig finds (falling back,
// character by character, to a font that has the glyph: CJK, emoji,
// Arabic) and hands back their paths.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct OutlinePoint {
  double x, y;   // from the left end of the baseline, y up, in the size's units
};

struct OutlineOp {
  enum Kind { kMove, kLine, kCurve, kClose } kind;
  OutlinePoint p[3];   // kMove and kLine use p[0]; kCurve all three
};

struct Outline {
  std::vector<OutlineOp> ops;
  double advance = 0;   // where the next text starts
  double ascent = 0, descent = 0;   // of the fonts' boxes, above and below the baseline
};

// The outline of a UTF-8 text in the font family (a PostScript name such
// as "Times-Roman" or a fontconfig one) at `size` units to the em.  With
// flat, curves come as short lines (for a plotter, which has no curves).
Outline text_outline(const std::string& text, const char* family, double size, bool flat);

// The advance widths of texts in one font, as Pango lays them out (the
// fonts fontconfig finds for the family: for PostScript's standard fonts
// the metric-compatible ones Ghostscript draws them with), remembered.
class TextMeasure {
 public:
  TextMeasure(const char* family, double size);
  ~TextMeasure();
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;
  double advance(const std::string& text);

 private:
  struct Pango;
  std::unique_ptr<Pango> pango_;
  std::unordered_map<std::string, double> known_;
};

// Matches the fonts of the hardcopy devices' usual families now, while
// memory is at hand: Pango matches them on threads of its own.
void warm_fonts();

// The code points of a UTF-8 text (as_utf8 reads what is not UTF-8 as
// Latin-1).
std::vector<char32_t> code_points(const char* text);
// One code point in UTF-8.
std::string utf8_of(char32_t c);
