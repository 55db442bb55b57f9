// The words and numbers a user reads, read back from each output by its own
// reader: Ghostscript's text extraction on the PostScript and EPS, pdftotext
// on the PDF, the bytes of the HP-GL, with German, Greek, CJK and emoji
// names.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/render.h"

#include <string>
#include <vector>

namespace {

const char* const kNames =
    "TitleText: Gr\xC3\xB6\xC3\x9F" "e \xE2\x80\x94 \xCE\x94T \xC3\xBC" "ber \xE2\x82\xAC\n"
    "XUnitText: t [\xC2\xB5s]\n"
    "\"Gr\xC3\xB6\xC3\x9F" "e in \xC2\xB5m\"\n0 1e-7\n1 2e-7\n\n"
    "\"M\xC3\xBCller 25 \xC2\xB0" "C\"\n0 2e-7\n1 1e-7\n\n"
    "\"\xE2\x82\xAC" "5 \xE2\x80\x9Cquoted\xE2\x80\x9D\"\n0 1.5e-7\n1 1.5e-7\n\n"
    "\"\xCE\xB1\xCE\xB2\xCE\xB3 \xE2\x89\xA4 \xE2\x88\x9E\"\n0 0.5e-7\n1 0.7e-7\n\n"
    "\"\xE6\x9D\xB1\xE4\xBA\xAC \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\"\n0 0.2e-7\n1 0.3e-7\n\n"
    "\"rain \xF0\x9F\x8C\xA7\"\n0 0.1e-7\n1 0.9e-7\n";

class Words : public ::testing::Test {
 protected:
  vt::TempDir tmp;
  std::string data = tmp.write("names.dat", kNames);
  std::string path(const std::string& name) { return tmp.path() + "/" + name; }
  std::string write(const std::string& name) {
    const vt::RunResult r = vt::run_vorlin({"-o", path(name), data}, {.env = {"DISPLAY="}});
    EXPECT_EQ(r.status, 0) << r.err;
    return path(name);
  }
};

bool has_utf8_sequence(const std::string& bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i++) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    if (a >= 0xC2 && a <= 0xF4 && (b & 0xC0) == 0x80) return true;
  }
  return false;
}

// What every format must give back: the German, the typographic signs, the
// numbers as written and the shared factor with its superscript.
const std::vector<std::string> kPlainWords = {
    "Gr\xC3\xB6\xC3\x9F" "e in \xC2\xB5m", "M\xC3\xBCller 25 \xC2\xB0" "C",
    "\xE2\x82\xAC" "5 \xE2\x80\x9Cquoted\xE2\x80\x9D", "t [\xC2\xB5s]", "1.5", "0.5"};

TEST_F(Words, PostScriptAndEpsReadBackInTheirOwnLetters) {
  for (const char* name : {"a.ps", "a.eps"}) {
    SCOPED_TRACE(name);
    const std::string file = write(name);
    const std::string bytes = vt::read_file(file);
    // 7-bit text: Latin-1 in octal, never the bytes of UTF-8.
    for (char c : bytes) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    const vt::ShellResult text = vt::run_shell(
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- " + vt::sh_quote(file));
    ASSERT_EQ(text.status, 0) << text.output;
    for (const std::string& w : kPlainWords) EXPECT_NE(text.output.find(w), std::string::npos) << w;
    // Greek in the Symbol font, the factor raised after "10".
    EXPECT_NE(text.output.find("\xCE\xB1\xCE\xB2\xCE\xB3"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("\xC3\x97" "10"), std::string::npos);
    // CJK and emoji as outlines: a path of their own, and ink where they are.
    EXPECT_NE(bytes.find("curveto"), std::string::npos);
    EXPECT_NE(bytes.find("/o "), std::string::npos);
  }
}

TEST_F(Words, PdfReadsBackEveryScript) {
  const std::string file = write("a.pdf");
  const vt::ShellResult text = vt::run_shell("pdftotext " + vt::sh_quote(file) + " -");
  ASSERT_EQ(text.status, 0) << text.output;
  for (const std::string& w : kPlainWords) EXPECT_NE(text.output.find(w), std::string::npos) << w;
  EXPECT_NE(text.output.find("\xCE\xB1\xCE\xB2\xCE\xB3"), std::string::npos);
  EXPECT_NE(text.output.find("\xE6\x9D\xB1\xE4\xBA\xAC"), std::string::npos);
  EXPECT_NE(text.output.find("\xC3\x97" "10\xE2\x81\xBB\xE2\x81\xB7"), std::string::npos) << text.output;
}

// Names of wide letters are measured by the font that draws them: whole,
// and inside the page; a name too long for the legend's third of the page
// is shortened with an ellipsis, never cut.
TEST_F(Words, WideNamesAreWholeAndInsideThePage) {
  const std::string long_name = "rain and a very long name that must be shortened somewhere";
  const std::string names = tmp.write(
      "wide.dat", "\"MMMMMMMMMMMM\"\n0 1\n1 2\n\n\"AAPL\"\n0 2\n1 1\n\n\"" + long_name +
                      "\"\n0 1\n1 1\n");
  ASSERT_EQ(vt::run_vorlin({"-o", path("w.pdf"), names}, {.env = {"DISPLAY="}}).status, 0);
  const vt::ShellResult box = vt::run_shell("pdftotext -bbox " + vt::sh_quote(path("w.pdf")) + " -");
  ASSERT_EQ(box.status, 0) << box.output;
  const std::size_t page = box.output.find("<page width=\"");
  ASSERT_NE(page, std::string::npos);
  const double width = std::stod(box.output.substr(page + 13));
  for (const char* word : {">MMMMMMMMMMMM<", ">AAPL<", "\xE2\x80\xA6"}) {
    SCOPED_TRACE(word);
    const std::size_t at = box.output.find(word);
    ASSERT_NE(at, std::string::npos) << box.output;
    const std::size_t x_max = box.output.rfind("xMax=\"", at);
    ASSERT_NE(x_max, std::string::npos);
    EXPECT_LE(std::stod(box.output.substr(x_max + 6)), width);
  }
  EXPECT_EQ(box.output.find(">must<"), std::string::npos) << "shortened in the middle";
  EXPECT_NE(box.output.find(">rain<"), std::string::npos);
}

TEST_F(Words, HpglLabelsInLatin1AndOutlinesBeyond) {
  const std::string bytes = vt::read_file(write("a.hpgl"));
  EXPECT_FALSE(has_utf8_sequence(bytes));
  EXPECT_NE(bytes.find("SD1,14;SS;LBGr\xF6\xDF" "e in \xB5m\x03"), std::string::npos);
  EXPECT_NE(bytes.find("LBM\xFCller 25 \xB0" "C\x03"), std::string::npos);
  EXPECT_NE(bytes.find("LBY x 10^-7\x03"), std::string::npos);
  // The Greek, CJK and emoji names are filled polygons.
  EXPECT_NE(bytes.find("PM0;"), std::string::npos);
  EXPECT_NE(bytes.find("PM2;FP;"), std::string::npos);
  const vt::ShellResult hp = vt::hp2xx_render(path("a.hpgl"), path("hpgl.png"));
  EXPECT_EQ(hp.status, 0) << hp.output;
}

}  // namespace
