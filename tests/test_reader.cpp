// The data file reader: line grammar, set and run structure, naming, the
// set limit, error reports and lines of any length.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/table.h"
#include "params/params.h"

namespace {

// What start-up gives every slot before any data is read.
void default_names() {
  char name[32];
  for (int n = 0; n < MAXSETS; ++n) {
    std::snprintf(name, sizeof name, "Set %d", n);
    SetName(n, name);
    PlotData[n].runs = nullptr;
  }
}

int read_text(const std::string& text, const char* filename) {
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  int r = ReadData(f, filename);
  std::fclose(f);
  return r;
}

std::string num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Every set that holds points: name{x y,x y/x y} with runs separated by '/'.
std::string describe() {
  std::string out;
  for (int s = 0; s < MAXSETS; ++s) {
    if (!PlotData[s].runs) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(s) + ":" + PlotData[s].name + "{";
    for (PointRun* r = PlotData[s].runs; r; r = r->next) {
      if (r != PlotData[s].runs) out += '/';
      for (size_t i = 0; i < r->count; ++i)
        out += (i ? "," : "") + num(r->x[i]) + " " + num(r->y[i]);
    }
    out += "}";
  }
  return out;
}

std::string err_line(const char* file, int line, const char* msg) {
  return std::string("Error in file `") + file + "' at line " + std::to_string(line) +
         ":\n  " + msg + "\n";
}

class Reader : public ::testing::Test {
 protected:
  void SetUp() override { default_names(); }
};

}  // namespace

TEST(ParseLine, Grammar) {
  struct Case {
    const char* line;
    LineKind kind;
    const char* text;    // set name or error message
    double x, y;
    const char* name;    // parameter
    const char* value;
  };
  const Case cases[] = {
      {"", LINE_BLANK},
      {"\n", LINE_BLANK},
      {" \t\r\v\f\n", LINE_BLANK},
      {"# 1 2\n", LINE_COMMENT},
      {"   #\n", LINE_COMMENT},
      {"\"My set\" trailing\n", LINE_SETNAME, "My set"},
      {"  \"open name\n", LINE_SETNAME, "open name"},
      {"\"no newline", LINE_SETNAME, "no newline"},
      {"\"\"\n", LINE_SETNAME, ""},
      {"\"a\"b\"\n", LINE_SETNAME, "a"},
      // Lines written with a carriage return before the newline.
      {"\"quoted\"\r\n", LINE_SETNAME, "quoted"},
      {"\"open\r\n", LINE_SETNAME, "open"},
      {"\"open\r", LINE_SETNAME, "open"},
      {"\"in\rside\"\r\n", LINE_SETNAME, "in\rside"},
      {"1 2\n", LINE_DRAW, nullptr, 1, 2},
      {"1 2", LINE_DRAW, nullptr, 1, 2},
      {"  -1.5e3\t+2.5e-1 ignored\n", LINE_DRAW, nullptr, -1500, 0.25},
      {"1.5e3x 7y\n", LINE_DRAW, nullptr, 1500, 7},
      {"0x10 1e\n", LINE_DRAW, nullptr, 16, 1},
      {"draw 3 4\n", LINE_DRAW, nullptr, 3, 4},
      {"Draw 1 2\n", LINE_DRAW, nullptr, 1, 2},
      {"MOVE 1 2\n", LINE_MOVE, nullptr, 1, 2},
      {"move\t5\n6\n", LINE_MOVE, nullptr, 5, 6},
      {"move 1\n", LINE_ERROR, "Cannot read move coordinates"},
      {"move\n", LINE_ERROR, "Cannot read move coordinates"},
      {"draw x 2\n", LINE_ERROR, "Cannot read draw coordinates"},
      {"move nan(1) 2\n", LINE_ERROR, "Cannot read move coordinates"},
      {"moved 1 2\n", LINE_ERROR, "Unknown line type"},
      {"1 x\n", LINE_ERROR, "Cannot read second coordinate"},
      {"x 1\n", LINE_ERROR, "Unknown line type"},
      {"5\n", LINE_ERROR, "Cannot read second coordinate"},
      {"1,2\n", LINE_ERROR, "Cannot read second coordinate"},
      {"infin 2\n", LINE_ERROR, "Unknown line type"},
      {"Markers : on\n", LINE_ERROR, "Unknown line type"},
      {"word", LINE_ERROR, "Premature end of line"},
      {"  1", LINE_ERROR, "Premature end of line"},
      {"TitleText: My plot\n", LINE_PARAM, nullptr, 0, 0, "TitleText", "My plot"},
      {"TitleText:\t  spaced  \r\n", LINE_PARAM, nullptr, 0, 0, "TitleText", "spaced  "},
      {"TitleText: x\r\n", LINE_PARAM, nullptr, 0, 0, "TitleText", "x"},
      {"TitleText: x\r", LINE_PARAM, nullptr, 0, 0, "TitleText", "x"},
      {"TitleText: x\r\r\n", LINE_PARAM, nullptr, 0, 0, "TitleText", "x\r"},
      {"Empty:\n", LINE_PARAM, nullptr, 0, 0, "Empty", ""},
      {"move: 1 2\n", LINE_PARAM, nullptr, 0, 0, "move", "1 2"},
      {"3: x\n", LINE_PARAM, nullptr, 0, 0, "3", "x"},
      {"A: two\n\n", LINE_PARAM, nullptr, 0, 0, "A", "two\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line [") + c.line + "]");
    std::string buffer = c.line;
    ParsedLine r{};
    LineKind k = parse_line(buffer.data(), &r);
    ASSERT_EQ(k, c.kind);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind == LINE_SETNAME || c.kind == LINE_ERROR) {
      EXPECT_STREQ(r.text, c.text);
    }
    if (c.kind == LINE_DRAW || c.kind == LINE_MOVE) {
      EXPECT_DOUBLE_EQ(r.x, c.x);
      EXPECT_DOUBLE_EQ(r.y, c.y);
    }
    if (c.kind == LINE_PARAM) {
      EXPECT_STREQ(r.name, c.name);
      EXPECT_STREQ(r.value, c.value);
    }
  }
}

TEST_F(Reader, RunsAndSets) {
  struct Case {
    const char* text;
    int result;
    const char* sets;
  };
  const Case cases[] = {
      {"1 1\n2 2\n\n3 3\nmove 4 4\n5 5\n", 2, "0:f{1 1,2 2} 1:f{3 3/4 4,5 5}"},
      {"1 1\n\n\n\n2 2\n", 1, "0:f{1 1} 1:f{2 2}"},
      {"\n\n1 1\n", 1, "0:f{1 1}"},
      {"move 1 1\nmove 2 2\n3 3\n", 2, "0:f{1 1/2 2,3 3}"},
      {"draw 1 1\n# 9 9\n2 2\n", 2, "0:f{1 1,2 2}"},
      {"\"first\"\n1 1\n\n\"second\"\n2 2\n", 1, "0:first{1 1} 1:second{2 2}"},
      {"1 1\n\"renamed\"\n", 1, "0:renamed{1 1}"},
      {"# nothing\n\n", -1, ""},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case is a fresh process in CTest, but the table shares one.
    ASSERT_EXIT(
        {
          default_names();
          int r = read_text(c.text, "f");
          bool ok = r == c.result && describe() == c.sets;
          if (!ok) std::fprintf(stderr, "got %d [%s]", r, describe().c_str());
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(Reader, LongRunsGrowAndKeepEveryPoint) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += std::to_string(i) + " " + std::to_string(i * 0.5) + "\n";
  EXPECT_EQ(read_text(text, "big"), 100000);
  PointRun* r = PlotData[0].runs;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->next, nullptr);
  EXPECT_GE(r->capacity, r->count);
  bool all = true;
  for (size_t i = 0; i < r->count; ++i) all = all && r->x[i] == i && r->y[i] == i * 0.5;
  EXPECT_TRUE(all);
}

TEST_F(Reader, LinesOfChangingShapesKeepEveryBit) {
  // Noisy measurements gain and lose digits, points and signs from line to
  // line, so the remembered shapes of earlier lines keep being found again,
  // or replaced by others that take their place.
  std::string text;
  std::vector<double> xs, ys;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> value(-1000, 1000);
  std::uniform_int_distribution<int> digits(1, 9), scale(-6, 3);
  for (int i = 0; i < 20000; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%.*g %.*g\n", digits(gen),
                  value(gen) * std::pow(10.0, scale(gen)), digits(gen),
                  value(gen) * std::pow(10.0, scale(gen)));
    char* end;
    xs.push_back(std::strtod(line, &end));
    ys.push_back(std::strtod(end, nullptr));
    text += line;
  }
  EXPECT_EQ(read_text(text, "noisy"), 20000);
  PointRun* r = PlotData[0].runs;
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->count, xs.size());
  EXPECT_EQ(std::memcmp(r->x, xs.data(), xs.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(r->y, ys.data(), ys.size() * sizeof(double)), 0);
}

TEST_F(Reader, StateCarriesAcrossInputs) {
  // The blank line at the end of the first file starts the set that the
  // second file fills; still empty, it takes the second file's name.
  EXPECT_EQ(read_text("1 1\n\n", "one"), 1);
  EXPECT_EQ(read_text("2 2\n3 3\n", "two"), 2);
  EXPECT_EQ(describe(), "0:one{1 1} 1:two{2 2,3 3}");
  // A new input always starts a new set, named after it; an empty input
  // after one with points is fine and returns the largest run so far.
  EXPECT_EQ(read_text("4 4\n", "three"), 2);
  EXPECT_EQ(read_text("", "empty"), 2);
  EXPECT_EQ(describe(), "0:one{1 1} 1:two{2 2,3 3} 2:three{4 4}");
  // Standard input gives the empty set back its default name; a name from a
  // set-name line is the data's own and stays.
  EXPECT_EQ(read_text("5 5\n", nullptr), 2);
  EXPECT_EQ(read_text("\n\"kept\"\n", "four"), 2);
  EXPECT_EQ(read_text("6 6\n", "five"), 2);
  EXPECT_EQ(describe(), "0:one{1 1} 1:two{2 2,3 3} 2:three{4 4} 3:Set 3{5 5} 4:kept{6 6}");
}

TEST_F(Reader, StandardInputKeepsDefaultNamesAndIgnoresBadLines) {
  testing::internal::CaptureStderr();
  int r = read_text("1 1\nbogus line\nmove 1\n\n2 2\n\"named\"\n", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(describe(), "0:Set 0{1 1} 1:named{2 2}");
}

TEST_F(Reader, ErrorsNameFileAndLine) {
  testing::internal::CaptureStderr();
  int r = read_text("1 1\nx 1\n# ok\nmove 1\n2\n3 4\nlast", "data");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, -1);
  EXPECT_EQ(err, err_line("data", 2, "Unknown line type") +
                     err_line("data", 4, "Cannot read move coordinates") +
                     err_line("data", 5, "Cannot read second coordinate") +
                     err_line("data", 7, "Premature end of line"));
  // Bad lines are skipped, the good ones are kept.
  EXPECT_EQ(describe(), "0:data{1 1,3 4}");
}

// The first twenty bad lines of a file are reported, the others counted in
// one line; all of them count.
TEST_F(Reader, ReportsOfBadLinesAreBounded) {
  struct Case {
    int bad;
    std::string last;   // after the twentieth report
  } cases[] = {
      {20, ""},
      {21, "  ... and 1 more error in `f'\n"},
      {5000, "  ... and 4980 more errors in `f'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    rdReset();
    default_names();
    std::string text, want;
    for (int i = 1; i <= c.bad; ++i) {
      text += "x 1\n";
      if (i <= 20) want += err_line("f", i, "Unknown line type");
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_text(text + "1 2\n", "f"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want + c.last);
    EXPECT_EQ(describe(), "0:f{1 2}");
  }
}

TEST_F(Reader, LinesOfAnyLengthAreWhole) {
  std::string comment = "#" + std::string(10000, 'c') + "\n";
  std::string name(500, 'n');
  std::string spaced = "7" + std::string(300, ' ') + "8\n";
  std::string huge = "#" + std::string(700000, 'h') + "\n";   // beyond one read block
  std::string text = comment + "\"" + name + "\"\n" + spaced + huge + "1 x\n" +
                     std::string(130, ' ') + "9 9\n";
  testing::internal::CaptureStderr();
  int r = read_text(text, "long");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), err_line("long", 5, "Cannot read second coordinate"));
  EXPECT_EQ(r, -1);
  EXPECT_EQ(describe(), "0:" + name + "{7 8,9 9}");
}

TEST_F(Reader, SixtyFourSetsAndNoMore) {
  std::string sets;
  for (int s = 0; s < 64; ++s) sets += std::to_string(s) + " 1\n\n";
  // Exactly 64 sets, each followed by a blank line: the empty set that the
  // last blank line starts is no 65th set, nor are more blank lines or an
  // empty input.
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text(sets + "\n\n", "many"), 1);
  EXPECT_EQ(read_text("", "empty"), 1);
  EXPECT_EQ(read_text("\"no set to name\"\n# only a comment\n", "quiet"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(PlotData[63].runs->x[0], 63);
  EXPECT_STREQ(PlotData[63].name, "many");

  // The first point of a 65th set is reported at its own line, once per
  // input; the data that follow are ignored, the rest of the input is still
  // read, and the input counts as good.
  vt::XServer srv;
  Display* d = srv.open();
  param_init(d, DefaultColormap(d, DefaultScreen(d)));
  param_set("TitleText", PARAM_STR, "Vor Lin");
  ParamValue v;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text("# c\n7 7\n8 8\n\n9 9\nTitleText: after\n", "more"), 1);
  EXPECT_EQ(read_text("3 3\n", nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("Warning:  too many data sets in `more' at line 2 - extra data ignored\n") +
                "Warning:  too many data sets in `standard input' at line 1 - extra data ignored\n");
  EXPECT_EQ(PlotData[63].runs->count, 1);
  EXPECT_STREQ(PlotData[63].name, "many");
  ASSERT_NE(param_get("TitleText", &v), nullptr);
  EXPECT_STREQ(v.as_str, "after");
  // Lines in error are still reported and still count.
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text("1 1\nzz\n", "bad"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("Warning:  too many data sets in `bad' at line 1 - extra data ignored\n") +
                err_line("bad", 2, "Unknown line type"));
  XCloseDisplay(d);
}

TEST_F(Reader, PointsThatAreNotFiniteAreSkippedAndBreakTheLine) {
  // Plain lines around them, so that every way of reading a line is met:
  // long enough to be read in place, with the last lines past that.
  std::string filler;
  for (int i = 0; i < 20; ++i) filler += "1 1\n";
  const std::string text = filler + "2 2\ninf 2\n3 3\n1e400 3\n-1e400 1\n4 4\nnan 5\n" +
                           "5 5\n2 -inf\n6 6\nmove nan 1\ndraw 1 1e999\n7 7\n1 NAN\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text(text, "f"), 21);
  EXPECT_EQ(read_text("inf 1\n8 8\n", nullptr), 21);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning:  8 points with values that are not finite skipped in `f'\n"
            "Warning:  1 points with values that are not finite skipped in `standard input'\n");
  std::string runs;
  for (PointRun* run = PlotData[0].runs; run; run = run->next)
    runs += std::to_string(run->count) + "@" + num(run->x[0]) + " ";
  EXPECT_EQ(runs, "21@1 1@3 1@4 1@5 1@6 1@7 ");
  EXPECT_EQ(describe().substr(describe().find(" 1:")), " 1:Set 1{8 8}");
}

TEST_F(Reader, ParameterLinesResetExistingParameters) {
  vt::XServer srv;
  Display* d = srv.open();
  param_init(d, DefaultColormap(d, DefaultScreen(d)));
  param_set("TitleText", PARAM_STR, "Vor Lin");
  param_set("Markers", PARAM_BOOL, "off");
  testing::internal::CaptureStderr();
  int r = read_text("TitleText: My plot\nMarkers: on\nFoo: 1\n1 2\n", "p");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot reset unknown parameter `Foo'\n");
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(param_str("TitleText"), "My plot");
  EXPECT_EQ(param_bool("Markers"), 1);
  XCloseDisplay(d);
}

// Point lines take a shortcut past the general classification; whatever a
// line looks like, the result must be the one parse_line gives it.
TEST_F(Reader, ShortcutAgreesWithTheGrammar) {
  const char* lines[] = {
      "1 2",          "1\t2",         "  -0.5 +7.25 trailing", "1x 2",
      "1 x",          "1 ",            "1",                     "1e5 2E-3",
      "1e 2",         ".5 5.",         "- 1",                   "1 -",
      "0x1p3 4",      "inf nan",       "12345678.5 1",          "1 12345678.25",
      "1.2.3 4",      "007 -000.000",  "1,2",                   "\r1 2",
      "1 \v2",        "+.5 -.5",       "1\t \t2",              "99999999999999999999 1",
      "1 0x",         "1 0x1p3",       "0x 1",                  "1 -0xg",
      // Lines of one shape in a row, then the same shape with a twist.
      "12.5 -0.25",   "34.7 -1.75",    "56.9 -3.00",            "56.9 -3.0-",
      "56.9 -3..0",   "78.1 +1.25",    "12345678 1",            "123456789 1",
      ".09551614 1",  "-.12345678 2",  "1 0.00000001",          "1 .000000001",
  };
  std::string text;
  std::string expected;
  int expected_errors = 0;
  bool broken = false;   // a point that is not finite breaks the run
  for (const char* l : lines) {
    text += std::string(l) + "\n";
    std::string copy = std::string(l) + "\n";
    ParsedLine pl;
    LineKind kind = parse_line(copy.data(), &pl);
    if (kind == LINE_DRAW && !(std::isfinite(pl.x) && std::isfinite(pl.y))) {
      broken = true;
    } else if (kind == LINE_DRAW) {
      expected += (expected.empty() ? "" : broken ? "/" : ",") + num(pl.x) + " " + num(pl.y);
      broken = false;
    } else {
      ASSERT_EQ(kind, LINE_ERROR) << l;
      ++expected_errors;
    }
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text(text, "f"), -1);
  std::string err = testing::internal::GetCapturedStderr();
  int reported = 0;
  for (size_t at = 0; (at = err.find("Error in file", at)) != std::string::npos; ++at) ++reported;
  EXPECT_EQ(reported, expected_errors);
  EXPECT_EQ(describe(), "0:f{" + expected + "}");
}

namespace {

// What parse_line makes of each line on its own: the runs of set 0, the
// lines of errors.  Only point, comment and error lines may occur.
struct ByGrammar {
  std::vector<std::vector<std::pair<double, double>>> runs;
  std::vector<int> error_lines;
};

ByGrammar by_grammar(const std::string& text) {
  ByGrammar g;
  bool broken = true;   // the next point starts a run
  int line_no = 0;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::string line = text.substr(at, end - at);
    at = end;
    ++line_no;
    ParsedLine pl;
    LineKind kind = parse_line(line.data(), &pl);
    if (kind == LINE_MOVE) broken = true;
    if (kind == LINE_DRAW || kind == LINE_MOVE) {
      if (!(std::isfinite(pl.x) && std::isfinite(pl.y))) {
        broken = true;
        continue;
      }
      if (broken) g.runs.emplace_back();
      g.runs.back().emplace_back(pl.x, pl.y);
      broken = false;
    } else if (kind == LINE_ERROR) {
      g.error_lines.push_back(line_no);
    } else if (kind != LINE_COMMENT) {
      ADD_FAILURE() << "unexpected line kind " << kind << " in line " << line_no;
    }
  }
  return g;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reads text as a fresh start would and checks every value, bit for bit,
// every run break and every reported line against by_grammar.
void expect_read_like_grammar(const std::string& text) {
  rdReset();
  const ByGrammar want = by_grammar(text);
  testing::internal::CaptureStderr();
  read_text(text, "f");
  const std::string err = testing::internal::GetCapturedStderr();
  for (int line : want.error_lines) {
    size_t at = err.find("at line " + std::to_string(line) + ":");
    EXPECT_NE(at, std::string::npos) << "no report of line " << line;
  }
  size_t reports = 0;
  for (size_t at = 0; (at = err.find("Error in file", at)) != std::string::npos; ++at) ++reports;
  EXPECT_EQ(reports, want.error_lines.size()) << err;
  size_t r = 0;
  for (PointRun* run = PlotData[0].runs; run; run = run->next, ++r) {
    ASSERT_LT(r, want.runs.size()) << "more runs than lines give";
    const auto& points = want.runs[r];
    ASSERT_EQ(size_t(run->count), points.size()) << "run " << r;
    for (size_t i = 0; i < points.size(); ++i)
      if (!same_bits(run->x[i], points[i].first) || !same_bits(run->y[i], points[i].second))
        FAIL() << "run " << r << " point " << i << ": " << run->x[i] << " " << run->y[i]
               << " instead of " << points[i].first << " " << points[i].second;
  }
  EXPECT_EQ(r, want.runs.size());
}

std::string repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

}  // namespace

// Lines of one shape are taken in a run; a line that breaks the shape by a
// single character, anywhere in a run and at the first run's capacity,
// is read as the grammar reads it, and so are the lines after it.
TEST_F(Reader, RunsOfOneShapeEndWhereTheShapeChanges) {
  struct Case {
    const char* line;    // repeated, with its newline
    std::string twist;   // one line in between
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"12.5 -0.25", "12.5 -0.2x"},   {"12.5 -0.25", "12.5 +0.25"},
      {"12.5 -0.25", "12.5 -0-25"},   {"12.5 -0.25", "12.5--0.25"},
      {"12.5 -0.25", "12.5\t-0.25"},  {"12.5 -0.25", "1.25 -0.25"},
      {"12.5 -0.25", "12.55-0.25"},   {"12.5 -0.25", "-2.5 -0.25"},
      {"12.5 -0.25", "12.5 10.25"},   {"12.5 -0.25", "12.5 -0.25\r"},
      {"12.5 -0.25", "12.5 -0.2"},    {"12.5 -0.25", "12.5 -0.255"},
      {"12.5 -0.25", "12.5 -0.25 "},  {"12.5 -0.25", "12.5e-0.25"},
      {"12.5 -0.25", "# 12.5 -0.25"}, {"12.5 -0.25", "move 1 2"},
      {"12.5 -0.25", "12.5 -0.2:"},   {"12.5 -0.25", "12.5 -0.2/"},
      {"12.5 -0.25", "12.5 -inf"},    {"12.5 -0.25", "12.5 -0.25#"},
      // Negative zeros, leading zeros, eight digits, a number without a point.
      {"-0.0 -0.00", "-0.0 -0.01"},   {"007.50 -000.10", "007.50 -000.1e"},
      {"12345678 -.1234567", "12345678 -.12345678"},
      {"0.0000001 -99999999", "0.0000001 -999999999"},
      {"1 2", "1 2 3"},               {"1 2", "1. 2"},
      {"12.34567 0.812345", "12.34567 0.8123456"},
      {"12.34567 0.812345", "12.34567 -.812345"},
  };
  for (const Case& c : cases) {
    const std::string& twist = c.twist;
    for (int before : {0, 1, 127, 128, 129}) {
      SCOPED_TRACE(std::string("line [") + c.line + "], twist [" + twist + "] after " +
                   std::to_string(before));
      const std::string line = std::string(c.line) + "\n";
      expect_read_like_grammar(repeat(line, before) + twist + "\n" + repeat(line, 200) + c.line);
      if (HasFatalFailure()) return;
    }
  }
}

// A run of one shape across the reader's blocks, broken by an error deep
// inside and ended by a last line of the same shape without its newline.
TEST_F(Reader, RunsOfOneShapeCrossBlocks) {
  using namespace std::string_literals;
  for (const char* line : {"12.5 -0.25", "12.34567 0.812345", "1 2"}) {
    // A NUL byte past the first block (a NUL in that block makes the file
    // binary) ends its line for the shortcuts as for the grammar.
    for (const std::string& twist : {"x 1"s, "12.5\0-0.25"s}) {
      SCOPED_TRACE(std::string(line) + " " + twist);
      const std::string l = std::string(line) + "\n";
      expect_read_like_grammar(repeat(l, 70000) + twist + "\n" + repeat(l, 70001) + line);
    }
  }
}

// Lines that straddle the reader's block boundaries stay whole.
TEST_F(Reader, LinesAcrossBlockBoundariesStayWhole) {
  std::string text;
  double sum = 0;
  int n = 0;
  // Lines of varying length so that every offset meets a boundary.
  for (int i = 0; text.size() < 3 * 256 * 1024 + 100; ++i) {
    std::string line = std::to_string(i) + "." + std::string(i % 7, '5') + " " +
                       std::to_string(-i) + "\n";
    text += line;
    sum += i;
    ++n;
  }
  EXPECT_EQ(read_text(text, "f"), n);
  double got = 0;
  for (size_t i = 0; i < PlotData[0].runs->count; ++i) got += -PlotData[0].runs->y[i];
  EXPECT_EQ(got, sum);
}

// A large regular file is read in place, window by window; every kind of
// line keeps its meaning there, and nothing is lost at window edges.
TEST_F(Reader, LargeFileKeepsEveryLineInItsPlace) {
  std::string text;
  double sum_x = 0, sum_y = 0;
  int points = 0, longest = 0, current = 0, runs = 1;
  for (int i = 0; text.size() < 5 * 1024 * 1024; ++i) {
    if (i % 997 == 0) text += "# a comment line\n";
    if (i % 4999 == 4998) {
      text += "move " + std::to_string(i) + " 1\n";
      ++runs;
      current = 0;
      sum_x += i;
      sum_y += 1;
    } else {
      // Plain lines of several shapes: signs, tabs, exponents, long digits,
      // trailing words.
      std::string x = std::to_string(i) + ".25";
      std::string y = (i % 3 ? "-" : "") + std::to_string(i % 1000) + "." +
                      std::string(size_t(i % 9), '5');
      const char* sep = i % 7 == 0 ? "\t" : " ";
      std::string tail = i % 11 == 0 ? "e0" : (i % 13 == 0 ? "  trailing words" : "");
      text += x + sep + y + tail + "\n";
      sum_x += i + 0.25;
      sum_y += std::strtod(y.c_str(), nullptr);
    }
    ++points;
    longest = std::max(longest, ++current);
  }
  EXPECT_EQ(read_text(text, "big"), longest);
  double got_x = 0, got_y = 0;
  int got_points = 0, got_runs = 0;
  for (PointRun* r = PlotData[0].runs; r; r = r->next, ++got_runs)
    for (size_t i = 0; i < r->count; ++i, ++got_points) {
      got_x += r->x[i];
      got_y += r->y[i];
    }
  EXPECT_EQ(got_points, points);
  EXPECT_EQ(got_runs, runs);
  EXPECT_EQ(got_x, sum_x);
  EXPECT_EQ(got_y, sum_y);
}

// Reading starts where the stream stands, whether or not the stream has
// read ahead into its own buffer.
TEST_F(Reader, ReadsFromWhereTheStreamStands) {
  std::string body;
  for (int i = 0; i < 20000; ++i) body += std::to_string(i) + " 1\n";
  for (bool buffered : {true, false}) {
    SCOPED_TRACE(buffered ? "after fgets" : "after fseek");
    ASSERT_EXIT(
        {
          default_names();
          FILE* f = std::tmpfile();
          std::string text = "skipped header line\n" + body;
          std::fwrite(text.data(), 1, text.size(), f);
          std::rewind(f);
          if (buffered) {
            char line[64];
            if (!std::fgets(line, sizeof line, f)) std::exit(2);
          } else {
            std::fseek(f, 20, SEEK_SET);
          }
          int r = ReadData(f, "f");
          PointRun* run = PlotData[0].runs;
          bool ok = r == 20000 && run && run->count == 20000 && run->x[0] == 0 &&
                    run->x[19999] == 19999;
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Line numbers in reports count every line, however it was read.
TEST_F(Reader, ReportsTheRightLineDeepInALargeFile) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += std::to_string(i) + ".5 " + std::to_string(-i) + "\n";
  text += "x 1\n";
  for (int i = 0; i < 30000; ++i) text += std::to_string(i) + " 1\n";
  text += "1\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text(text, "deep"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            err_line("deep", 30001, "Unknown line type") +
                err_line("deep", 60002, "Cannot read second coordinate"));
}

namespace {

// Everything a read leaves, bit for bit: each set's name and runs (or their
// absence), the result and what was said on standard error.
std::string exact_read(const std::string& text, const char* filename) {
  rdReset();
  testing::internal::CaptureStderr();
  const int r = read_text(text, filename);
  std::string out = "result " + std::to_string(r) + "\n" + testing::internal::GetCapturedStderr();
  char b[80];
  for (int s = 0; s < rdSetCount(); ++s) {
    out += std::to_string(s) + " " + PlotData[s].name + ":";
    for (PointRun* run = PlotData[s].runs; run; run = run->next) {
      out += " [";
      for (size_t i = 0; i < run->count; ++i) {
        std::snprintf(b, sizeof b, " %a %a", run->x[i], run->y[i]);
        out += b;
      }
      out += "]";
    }
    out += "\n";
  }
  return out;
}

// A body of the lines people's large files hold, a few of every other kind
// among them: shapes the shortcuts take and those they leave (tabs,
// exponents, long numbers, trailing words, carriage returns), comments, set
// names, blank lines, move lines, bad lines, missing and not finite values,
// and lines longer than a stretch's look past its end.
std::string mixed_body(unsigned seed, size_t size, bool sets) {
  std::string text;
  unsigned v = seed;
  auto next = [&v] { return v = v * 1103515245u + 12345u, (v >> 8) & 0xffff; };
  for (int i = 0; text.size() < size; ++i) {
    const unsigned r = next() % 1000;
    if (r == 0) text += "# a comment\n";
    else if (r == 1) text += "\"Set named at " + std::to_string(i) + "\"\n";
    else if (r == 2 && sets) text += "\n";
    else if (r == 3) text += "move 3 4\n";
    else if (r == 4) text += "not a point\n";
    else if (r == 5) text += "NA 2\n";
    else if (r == 6) text += "inf 2\n";
    else if (r == 7) text += "1 " + std::string(300 + next() % 3000, 'w') + "\n";
    else if (r == 8) text += "2.5e3\t-1E-2\r\n";
    else if (r == 9) text += "123456789.123456789 1 trailing words\n";
    else if (r == 10) text += "draw 5 6\n";
    text += std::to_string(i) + "." + std::to_string(next() % 1000) + " " +
            (next() % 2 ? "-" : "") + std::to_string(next() % 100) + "." +
            std::string(next() % 6, '7') + "\n";
  }
  return text;
}

}  // namespace

// A large file read on several threads gives exactly what reading it in
// blocks gives: the same sets, names, runs and points, the same reports at
// the same line numbers, and the box of what each thread read.  The
// stretches are made small, so that every kind of line meets their edges.
TEST_F(Reader, SplitReadingGivesWhatBlockReadingGives) {
  const std::string body = mixed_body(7, 700 * 1024, true);
  std::string many_sets;   // beyond 64 sets, points are ignored
  for (int s = 0; many_sets.size() < 600 * 1024; ++s)
    many_sets += mixed_body(unsigned(s), 9000, false) + "\n";
  std::string lead(300 * 1024, '#');   // the first block holds no point
  lead += "\n";
  // Sets of many plain lines: each round holds the start of one, and the
  // points after it are moved to its run, in pieces on the threads.
  std::string long_sets;
  for (int s = 0; s < 6; ++s) {
    for (int i = 0; i < 60000; ++i)
      long_sets += std::to_string(i) + " " + std::to_string((i * 7 + s) % 1000) + ".5\n";
    long_sets += "\n";
  }
  const struct {
    const char* what;
    std::string text;
    bool splits;   // some stretches are read on the threads
    bool large = false;   // read in large stretches only
  } cases[] = {
      {"mixed lines", body, true},
      {"no newline at the end", body + "17 18", true},
      {"more than 64 sets", many_sets, true},
      {"a table after a long comment", lead + "time,value\n" + [] {
         std::string t;
         for (int i = 0; t.size() < 400 * 1024; ++i) t += std::to_string(i) + "," + std::to_string(i % 7) + "\n";
         return t;
       }(), true},
      {"a line longer than the longest taken",
       body.substr(0, 300 * 1024) + "1 " + std::string(kMaxLine + 100, '5') + "\n" +
           body.substr(300 * 1024),
       true},
      {"long sets", long_sets, true, true},
  };
  const ReadSplit saved = read_split;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    read_split = ReadSplit{};
    read_split.threads = 1;
    const std::string blocks = exact_read(c.text, "big");
    for (const ReadSplit split : {ReadSplit{0, 64, 16, 3}, ReadSplit{0, 1000, 100, 4},
                                  ReadSplit{0, 40000, 4000, 5}, ReadSplit{0, 1 << 20, 65536, 4}}) {
      if (c.large ? split.stretch < 40000 : split.stretch > 40000) continue;
      SCOPED_TRACE("stretch " + std::to_string(split.stretch));
      read_split = split;
      EXPECT_EQ(exact_read(c.text, "big"), blocks);
      for (const KnownBox& k : rdKnownBoxes()) {
        const PointBox want = points_box(k.run->x + k.from, k.run->y + k.from, k.to - k.from);
        EXPECT_TRUE(std::memcmp(&want, &k.box, sizeof want) == 0) << k.from << " " << k.to;
      }
      EXPECT_EQ(!rdKnownBoxes().empty(), c.splits);
    }
  }
  read_split = saved;
}

namespace {

// A stream that yields its text, then fails with the given error.
struct Failing {
  std::string text;
  size_t at = 0;
  int error;
};

ssize_t failing_read(void* cookie, char* buf, size_t size) {
  auto* f = static_cast<Failing*>(cookie);
  if (f->at == f->text.size()) {
    errno = f->error;
    return -1;
  }
  size_t n = std::min(size, f->text.size() - f->at);
  std::memcpy(buf, f->text.data() + f->at, n);
  f->at += n;
  return static_cast<ssize_t>(n);
}

int read_failing(const std::string& text, int error, const char* filename) {
  Failing f{text, 0, error};
  cookie_io_functions_t io{failing_read, nullptr, nullptr, nullptr};
  FILE* stream = fopencookie(&f, "r", io);
  int r = ReadData(stream, filename);
  std::fclose(stream);
  return r;
}

}  // namespace

// A read that fails ends the input as if it were complete: what was read
// stays, and the failure is reported with the system's text and counted.
TEST_F(Reader, ReadErrorEndsTheFileAndIsCounted) {
  // Each input starts a set of its own; the table shows them all.
  struct Case {
    std::string text;
    int line;
    std::string sets;
  } cases[] = {
      {"1 1\n2 2\n", 3, "0:f{1 1,2 2}"},
      // The part of a line read before the error is its last line.
      {"1 1\n2 2\n3 3", 3, "0:f{1 1,2 2} 1:f{1 1,2 2,3 3}"},
      {"", 1, "0:f{1 1,2 2} 1:f{1 1,2 2,3 3}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_failing(c.text, EIO, "f"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), err_line("f", c.line, "Input/output error"));
    EXPECT_EQ(describe(), c.sets);
  }
}

TEST_F(Reader, DirectoryGivenAsFileIsAReadError) {
  vt::TempDir dir;
  FILE* f = std::fopen(dir.path().c_str(), "r");
  ASSERT_NE(f, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadData(f, "dir"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), err_line("dir", 1, "Is a directory"));
  std::fclose(f);
}

// Another program truncates the file while it is being read: reading goes
// on to the new end and returns, whatever the timing.
TEST_F(Reader, FileThatShrinksWhileReadIsReadToItsNewEnd) {
  vt::TempDir dir;
  std::string text;
  for (int i = 0; i < 400000; ++i) text += "0.5 " + std::to_string(i) + "\n";
  std::string path = dir.write("log.dat", text);
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  const int fd = fileno(f);
  std::atomic<bool> done{false};
  std::thread truncater([&] {
    // Once the reader is under way, cut the file to about a tenth, at a line
    // end: whether the reader had already read past the cut is a race, and a
    // cut inside a line would leave a shorter last number in one case only.
    // The reader's progress is seen in the file's offset, which the kernel
    // keeps: the runs it is filling are not this thread's to look at.
    vt::wait_until([&] { return done.load() || lseek(fd, 0, SEEK_CUR) > 0; });
    off_t cut = static_cast<off_t>(text.find('\n', text.size() / 10) + 1);
    if (truncate(path.c_str(), cut) != 0) std::abort();
  });
  testing::internal::CaptureStderr();
  const long r = ReadData(f, "log.dat");
  done = true;
  truncater.join();
  testing::internal::GetCapturedStderr();
  std::fclose(f);
  PointRun* run = PlotData[0].runs;
  ASSERT_NE(run, nullptr);
  EXPECT_GT(run->count, 1000u);
  EXPECT_LE(run->count, 400000u);
  EXPECT_TRUE(r == -1 || size_t(r) == run->count);
  for (size_t i = 0; i < run->count; ++i)
    if (run->y[i] != i) FAIL() << "point " << i << " is " << run->y[i];
}

// ------------------------------------------------------------ tables

namespace {

struct TableCase {
  const char* name;
  const char* text;
  std::vector<const char*> args;   // -u, -sep, -bl as on the command line
  int result;
  const char* sets;
  std::string err;
};

// The reading options of a command line, as pass 0 takes them.
void table_args(const std::vector<const char*>& args) {
  table_options = TableOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (a == "-bl") {
      table_options.blank_breaks = true;
    } else if (a == "-sep") {
      table_options.separator = parse_separator(args[++i]);
    } else if (a == "-timefmt") {
      table_options.time_format = args[++i];
    } else if (a == "-u") {
      std::string why;
      table_options.columns_given = true;
      ASSERT_TRUE(parse_column_choice(args[++i], &table_options.columns, &why)) << why;
    }
  }
}

const char* kVmstat =
    "procs -----------memory---------- ---swap-- -----io---- -system-- ------cpu-----\n"
    " r  b   swpd   free   buff  cache   si   so    bi    bo   in   cs us sy id wa st\n"
    "20  0      0 17227448  20068 5375824    0    0   105   678  212  232 30  6 64  0  0\n"
    "22  0      0 17227448  20068 5375824    0    0     8  9012 4722 2822 86 13  1  0  0\n";

class Tables : public testing::TestWithParam<TableCase> {
 protected:
  void SetUp() override {
    rdReset();
    table_options = TableOptions{};
  }
  void TearDown() override { table_options = TableOptions{}; }
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

TEST_P(Tables, GiveTheirSetsNamesAndPoints) {
  const TableCase& c = GetParam();
  table_args(c.args);
  testing::internal::CaptureStderr();
  int r = read_text(c.text, "f");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(describe(), c.sets);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Tables,
    testing::Values(
        // A spreadsheet's export: quoted header and fields, a quoted number,
        // a quote inside a field, carriage returns, a month name column.
        TableCase{"Spreadsheet",
                  "\"Month\",\"Sales\",\"Cost\",\"Note\"\r\n\"Jan\",10,\"5.5\",\"a, b\"\r\n"
                  "\"Feb\",12,6,\"x \"\"y\"\"\"\r\n",
                  {"-u", "0:2,3"}, 2, "0:Sales{0 10,1 12} 1:Cost{0 5.5,1 6}", ""},
        // Spreadsheets put a byte order mark before UTF-8 text.
        TableCase{"ByteOrderMark", "\xEF\xBB\xBFtime,temp\n1,2\n", {"-u", "time:temp"}, 1,
                  "0:temp{1 2}", ""},
        TableCase{"ColumnsByName",
                  "time,temp,pressure\n1,20.5,1013\n2,21,1012\n",
                  {"-u", "time:pressure,temp"}, 2, "0:pressure{1 1013,2 1012} 1:temp{1 20.5,2 21}", ""},
        // Names are found regardless of case when only one matches.
        TableCase{"NameInOtherCase", "Time,Temp\n1,2\n", {"-u", "time:TEMP"}, 1, "0:Temp{1 2}", ""},
        TableCase{"SemicolonDecimalComma", "x;y\n1;3,25\n2;-4,5\n", {}, 2, "0:y{1 3.25,2 -4.5}", ""},
        TableCase{"TabsWithAnEmptyField", "t\tv\tw\n1\t2\t3\n2\t\t4\n3\t5\t6\n",
                  {"-u", "1:2-3"}, 3, "0:v{1 2/3 5} 1:w{1 3,2 4,3 6}",
                  "Warning:  1 points with missing values left out in `f'\n"},
        // Two header lines: the one whose field count matches names the columns.
        TableCase{"Vmstat", kVmstat, {"-u", "0:us,id"}, 2, "0:us{0 30,1 86} 1:id{0 64,1 1}", ""},
        TableCase{"VmstatDefaultColumns", kVmstat, {}, 2, "0:b{20 0,22 0}", ""},
        TableCase{"MissingValues", "a b\n1 2\n2 NA\n3 N/A\n4 4\n5 nan\n6 ?\n7 7\n8 -\n9 NaN\n", {}, 1,
                  "0:b{1 2/4 4/7 7}", "Warning:  6 points with missing values left out in `f'\n"},
        TableCase{"EmptyFields", "x,y\n1,\n,2\n3,3\n4,4\n", {}, 2, "0:y{3 3,4 4}",
                  "Warning:  2 points with missing values left out in `f'\n"},
        // In a plain file, NA is missing too; a lone - stays an error.
        TableCase{"MissingInAPlainFile", "1 1\n2 NA\nN/A 3\n4 4\n5 -\n", {}, -1, "0:f{1 1/4 4}",
                  "Error in file `f' at line 5:\n  Cannot read second coordinate\n"
                  "Warning:  2 points with missing values left out in `f'\n"},
        TableCase{"OneColumn", "5\n6\n7\n", {}, 3, "0:f{0 5,1 6,2 7}", ""},
        TableCase{"OneColumnWithHeader", "temp\n5\n6.5\n", {}, 2, "0:temp{0 5,1 6.5}", ""},
        TableCase{"ExtraColumnsPlain", "1 2 3 4\n5 6 7 8\n", {}, 2, "0:f{1 2,5 6}", ""},
        TableCase{"ExtraColumnsComma", "1,2,3\n4,5,6\n", {}, 2, "0:f{1 2,4 5}", ""},
        TableCase{"NumberedColumnsWithoutHeader", "1,2,3\n4,5,6\n", {"-u", "3:1,2"}, 2,
                  "0:f:1{3 1,6 4} 1:f:2{3 2,6 5}", ""},
        // Row labels stand in any column that is not chosen.
        TableCase{"LabelsBesideNumbers", "Jan 3\nFeb 4\n", {"-u", "0:2"}, 2, "0:f:2{0 3,1 4}", ""},
        // Comments, parameter lines and set names mean what they always meant.
        TableCase{"HeaderCommentsAndNames",
                  "# from the logger\n\"Run A\"\ntime,temp\n1,20\n# gap\n2,21\n\n\"Run B\"\n1,30\n\n1,40\n",
                  {}, 2, "0:Run A{1 20,2 21} 1:Run B{1 30} 2:temp{1 40}", ""},
        TableCase{"NameLineForSeveralColumns", "\"Run\"\nx,a,b\n1,2,3\n", {"-u", "1:a,3"}, 1,
                  "0:Run:a{1 2} 1:Run:3{1 3}", ""},
        TableCase{"BlankLinesBreak", "1 1\n2 2\n\n3 3\n\n\n4 4\n", {"-bl"}, 2,
                  "0:f{1 1,2 2/3 3} 1:f{4 4}", ""},
        TableCase{"BlankLinesBreakTables", "x,a,b\n1,1,1\n\n2,2,2\n\n\n3,3,3\n", {"-bl", "-u", "1:2,3"}, 1,
                  "0:a{1 1/2 2} 1:b{1 1/2 2} 2:a{3 3} 3:b{3 3}", ""},
        TableCase{"ExplicitSeparator", "a b|c\n1 2|3\n", {"-sep", "|", "-u", "0:2"}, 1, "0:c{0 3}", ""},
        // Errors, with file and line where there is a line to name.
        TableCase{"UnknownColumn", "time,temp\n1,2\n", {"-u", "time:pressure"}, -1, "",
                  "Error: no column `pressure' in `f'\n  (its columns: time (1), temp (2))\n"},
        // Names in any case, and by a prefix only one of them has.
        TableCase{"NamesByPrefix", "Time,Temperature,Pressure\n1,2,3\n", {"-u", "ti:PRESS,temp"}, 1,
                  "0:Pressure{1 3} 1:Temperature{1 2}", ""},
        TableCase{"AmbiguousPrefix", "time,temp\n1,2\n", {"-u", "1:t"}, -1, "",
                  "Error: no column `t' in `f'\n  (its columns: time (1), temp (2))\n"},
        TableCase{"NoHeaderToName", "1,2\n", {"-u", "1:temp"}, -1, "",
                  "Error: no column `temp' in `f'\n  (it has no header line naming its columns)\n"},
        // A header of fewer names names the first columns.
        TableCase{"ShortHeader", "a,b\n1,2,3\n", {"-u", "1:b,3"}, 1, "0:b{1 2} 1:f:3{1 3}", ""},
        // A record that cannot be read is left out, once said.
        TableCase{"ShortHeaderAndABadRecord", "time temp\n1 2 3\nbad\n", {}, 1, "0:temp{1 2}",
                  "Warning:  1 record left out in `f' (first at line 3: `bad')\n"},
        TableCase{"OnlyAHeader", "word\n", {}, -1, "",
                  "Error in file `f' at line 1:\n  Unknown line type\n"},
        TableCase{"ColumnBeyondTheFields", "1,2,3\n4,5\n6,7,8\n", {"-u", "1:3"}, 1, "0:f:3{1 3/6 8}",
                  "Warning:  1 record left out in `f' (first at line 2: `4,5')\n"},
        TableCase{"TextAmongNumbers", "x,y\n1,2\n3,abc\n4,5\n", {"-u", "1:2"}, 1, "0:y{1 2/4 5}",
                  "Warning:  1 record left out in `f' (first at line 3: `abc')\n"},
        TableCase{"TextAmongNumbersDefaultColumns", "x,y\n1,2\n3,abc\n5,3\n", {}, 1, "0:y{1 2/5 3}",
                  "Warning:  1 record left out in `f' (first at line 3: `abc')\n"},
        // Units into the axis text, thousands marks, categories.
        TableCase{"Units", "t,lat\n1,48.86\u00b0\n2,12.5 \u00b0\n", {"-u", "1:2"}, 2, "0:lat{1 48.86,2 12.5}", ""},
        TableCase{"Thousands", "x;y\n1;1.010,5\n2;2,5\n", {}, 2, "0:y{1 1010.5,2 2.5}", ""},
        TableCase{"ThousandsInTabs", "x\ty\n1\t1,010.5\n", {}, 1, "0:y{1 1010.5}", ""},
        TableCase{"Categories", "month,rain\nmai,61\njun,57.7\nmai,3\n", {}, 3,
                  "0:rain{0 61,1 57.7,0 3}", ""},
        // A header repeated after a blank-line break names the next block.
        TableCase{"HeaderPerBlock", "m\t\"rain 1992\"\njan\t1\nfeb\t2\n\n\nm\t\"rain 2001\"\njan\t3\n", {}, 2,
                  "0:rain 1992{0 1,1 2} 1:rain 2001{0 3}", ""},
        // Most records too short: the separator taken is named.
        TableCase{"MostRecordsShort", "a;b;c\n1;2;3\n4,5,6\n7,8,9\n", {"-u", "1:3"}, 1, "0:c{1 3}",
                  "Warning:  2 records left out in `f' (first at line 3: `4,5,6'); fields taken as "
                  "separated by `;', -sep chooses another\n"},
        // Runs of blanks beside tabs: the columns are separated by blanks.
        TableCase{"TabsAndBlanks", "# c\n1\t2     3\n4\t5     6\n", {"-u", "1:3"}, 2, "0:f:3{1 3,4 6}", ""},
        TableCase{"SeparatorNotUsed", "1,2\n", {"-sep", ";"}, -1, "",
                  "Error in file `f' at line 1:\n  Fields are not separated by `;'\n"}),
    [](const testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

// Standard input follows the same rules, and every set of several files
// counts towards the 64.
TEST_F(Reader, TablesFromStandardInputAndSeveralFiles) {
  rdReset();
  table_args({"-u", "1:2,3"});
  EXPECT_EQ(read_text("x,a,b\n1,2,3\nbad,line\n", nullptr), 1);
  EXPECT_EQ(read_text("1,4,5\n", "g"), 1);
  EXPECT_EQ(describe(), "0:a{1 2} 1:b{1 3} 2:g:2{1 4} 3:g:3{1 5}");
  EXPECT_EQ(rdSetCount(), 4);
  table_options = TableOptions{};
}

TEST_F(Reader, SixtyFourSetsOfColumnsAndNoMore) {
  rdReset();
  table_args({"-u", "1:2-5"});
  testing::internal::CaptureStderr();
  for (int i = 0; i < 15; ++i) EXPECT_EQ(read_text("1,2,3,4,5\n", "f"), 1);
  // Four sets are left for the first file with six columns to fill.
  EXPECT_EQ(read_text("1,2,3,4,5\n", "last"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rdSetCount(), 64);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text("1,2,3,4,5\n", "more"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning:  too many data sets in `more' at line 1 - extra data ignored\n");
  EXPECT_STREQ(PlotData[63].name, "last:5");
  table_options = TableOptions{};
}

// Time stamps in a column are read as seconds since 1970, and the axis of
// that column shows time; a wrong one is a line error with its message.
TEST_F(Reader, TimeStampsAreSecondsAndMarkTheirAxis) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<const char*> args;
    std::vector<double> xs;   // of set 0's first run
    AxisShows x_axis, y_axis;
    std::string err;
  };
  const double t0 = 1798104600;   // 2026-12-24T09:30:00Z
  const Case cases[] = {
      {"Csv", "time,v\n2026-12-24T09:30:00Z,1\n2026-12-24T09:30:01.5Z,2\n", {}, {t0, t0 + 1.5},
       AxisShows::kTime, AxisShows::kNumbers, ""},
      // Date and time as two words between blanks make one value.
      {"TwoWords", "2026-12-24 09:30:00Z 5\n2026-12-24 10:30:00+01:00 6\n", {}, {t0, t0},
       AxisShows::kTime, AxisShows::kNumbers, ""},
      {"TwoWordsWithColumns", "2026-12-24 09:30Z 5 7\n", {"-u", "1:3"}, {t0}, AxisShows::kTime,
       AxisShows::kNumbers, ""},
      {"ClockTimes", "09:30 1\n09:30:15.250 2\n", {}, {34200, 34215.25}, AxisShows::kClock,
       AxisShows::kNumbers, ""},
      {"TimeOnY", "v;when\n1;2026-12-24T09:30:00Z\n", {}, {1}, AxisShows::kNumbers,
       AxisShows::kTime, ""},
      {"BadForms", "t,v\n2026-12-24T09:30:00Z,1\n2026-13-01,2\n24:61,3\n,4\n", {}, {t0},
       AxisShows::kTime, AxisShows::kNumbers,
       "Warning:  1 points with missing values left out in `f'\n"
       "Warning:  2 records left out in `f' (first at line 3: `2026-13-01': Bad date: month out of "
       "range)\n"},
      // A bad first stamp is left out; the column is still one of time stamps.
      {"BadFirst", "t,v\n2026-13-01,1\n2026-12-24T09:30:00Z,2\n", {}, {t0}, AxisShows::kTime,
       AxisShows::kNumbers,
       "Warning:  1 record left out in `f' (first at line 2: `2026-13-01': Bad date: month out of "
       "range)\n"},
      // Day first, decided by a later line's day; -timefmt names a form.
      {"DayFirst", "d,v\n01/06/93,1\n17/08/93,2\n", {}, {738892800, 745545600}, AxisShows::kTime,
       AxisShows::kNumbers, ""},
      {"Msft", "Date,Open\n19-Sep-03,29.76\n", {}, {1063929600}, AxisShows::kTime, AxisShows::kNumbers, ""},
      {"Format", "20261224-0930 1\n", {"-u", "1:2", "-timefmt", "%Y%m%d-%H%M"}, {t0},
       AxisShows::kTime, AxisShows::kNumbers, ""},
  };
  // Clock times without an offset are local time.
  setenv("TZ", "UTC", 1);
  tzset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdReset();
    table_args(c.args);
    testing::internal::CaptureStderr();
    read_text(c.text, "f");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    ASSERT_NE(PlotData[0].runs, nullptr);
    const PointRun* r = PlotData[0].runs;
    ASSERT_EQ(size_t(r->count), c.xs.size());
    for (size_t i = 0; i < c.xs.size(); ++i) EXPECT_EQ(r->x[i], c.xs[i]) << i;
    EXPECT_EQ(XAxisShows, c.x_axis);
    EXPECT_EQ(YAxisShows, c.y_axis);
  }
  table_options = TableOptions{};
}

// A table field's number is the one strtod reads from the same text, to the
// bit, whichever way it is read.
TEST(TableFields, NumbersAreWhatStrtodReads) {
  const char* texts[] = {"0",      "-0",     "0.1",     "-0.1",   "1.",      ".5",
                         "-.5",    "12.5",   "3.14159", "1e5",    "1E-3",    "0x10",
                         "inf",    "-1e400", "123456789012345",   "1234567890123456",
                         "0.000000000000001", "9007199254740993", "+7",  "007.250"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    std::string text = t;
    Field f{text.data(), text.data() + text.size()};
    double got = 0;
    ASSERT_EQ(field_value_fast(f, false, &got), FIELD_NUMBER);
    const double want = std::strtod(t, nullptr);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " against " << want;
  }
}

// Tables are read on several threads too: records of the fast form in
// place in each column's run, every other line (headers, blank lines,
// missing values, text, names, comments, time stamps of other forms) in
// order by the table reader, exactly as reading in blocks gives it.
TEST_F(Reader, SplitReadingOfTablesGivesWhatBlockReadingGives) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  auto rows = [](const char* sep, bool stamps, size_t size) {
    std::string t = std::string("time") + sep + "a" + sep + "b" + sep + "c" + sep + "d\n";
    unsigned v = 11;
    for (int i = 0; t.size() < size; ++i) {
      v = v * 1103515245u + 12345u;
      const unsigned r = (v >> 8) % 600;
      if (r == 0) t += "\n";
      else if (r == 1) t += "# comment\n";
      else if (r == 2) t += std::string("NA") + sep + "1" + sep + "2" + sep + "3" + sep + "4\n";
      else if (r == 3) t += std::string("5") + sep + sep + "2" + sep + "3" + sep + "4\n";
      else if (r == 4) t += "\"named " + std::to_string(i) + "\"\n";
      else if (r == 5) t += std::string("7") + sep + "text" + sep + "2" + sep + "3" + sep + "4\n";
      else if (r == 6) t += std::string("8") + sep + "1e3" + sep + "\"2\"" + sep + "3" + sep + "4\n";
      char stamp[40];
      std::snprintf(stamp, sizeof stamp, "2026-03-29T%02d:%02d:%02d.%03d", (i / 3600) % 24,
                    (i / 60) % 60, i % 60, i % 1000);
      t += (stamps ? std::string(stamp) : std::to_string(i) + ".5") + sep + std::to_string(i % 97) +
           sep + std::to_string(-i) + "." + std::to_string(i % 10) + sep + "3.25" + sep +
           std::to_string(i % 13) + "\n";
    }
    return t;
  };
  const struct {
    const char* what;
    std::vector<const char*> args;
    std::string text;
    bool splits;   // some records are read on the threads
  } cases[] = {
      {"a CSV, four columns", {"-u", "1:2-5"}, rows(",", false, 700 * 1024), true},
      {"time stamps, two columns by name", {"-u", "time:b,d"}, rows(",", true, 700 * 1024), true},
      {"a TSV, the first two columns", {}, rows("\t", false, 700 * 1024), true},
      {"blank lines as breaks", {"-bl", "-u", "1:3"}, rows(",", false, 700 * 1024), true},
      {"decimal commas, in blocks only", {}, rows(";", false, 700 * 1024), false},
  };
  const ReadSplit saved = read_split;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    table_args(c.args);
    read_split = ReadSplit{};
    read_split.threads = 1;
    const std::string blocks = exact_read(c.text, "big.csv");
    for (const ReadSplit split : {ReadSplit{0, 100, 50, 3}, ReadSplit{0, 20000, 2000, 4}}) {
      SCOPED_TRACE("stretch " + std::to_string(split.stretch));
      read_split = split;
      EXPECT_EQ(exact_read(c.text, "big.csv"), blocks);
      EXPECT_EQ(!rdKnownBoxes().empty(), c.splits);
      for (const KnownBox& k : rdKnownBoxes()) {
        const PointBox want = points_box(k.run->x + k.from, k.run->y + k.from, k.to - k.from);
        EXPECT_TRUE(std::memcmp(&want, &k.box, sizeof want) == 0) << k.from << " " << k.to;
      }
    }
  }
  read_split = saved;
  table_options = TableOptions{};
  unsetenv("TZ");
  tzset();
}

// Inputs followed at once each keep their own place in the sets, whatever
// order their bytes arrive in, lines cut anywhere included.
TEST_F(Reader, FollowedInputsKeepTheirOwnSets) {
  rdReset();
  LiveInput* a = rdOpen("a");
  LiveInput* b = rdOpen("b");
  auto feed = [](LiveInput* live, const char* text) { rdFeed(live, text, std::strlen(text)); };
  feed(a, "1 1\n2");
  feed(b, "5 5\n\n7 7\n");
  feed(a, " 2\n\"named\"\n3 3\n");
  feed(b, "8 8\n");
  EXPECT_EQ(rdClose(a), 3);
  EXPECT_EQ(rdClose(b), 3);   // the longest run of all
  EXPECT_EQ(describe(), "0:named{1 1,2 2,3 3} 1:b{5 5} 2:b{7 7,8 8}");
}

// Trimming a followed table drops the old points of every column, and keeps
// each column's run that is still being filled, even when all of it lies
// before the edge (x need not grow): the next records still go into them.
TEST_F(Reader, TrimmingAFollowedTableKeepsEveryColumnsRun) {
  rdReset();
  table_options = TableOptions{};
  table_options.columns_given = true;
  std::string why;
  ASSERT_TRUE(parse_column_choice("1:2,3,4", &table_options.columns, &why)) << why;
  LiveInput* live = rdOpen(nullptr);
  std::string text = "x,a,b,c\n";
  for (int i = 0; i < 10; ++i) text += std::to_string(i) + ",1,2,3\n";
  rdFeed(live, text.data(), text.size());
  EXPECT_TRUE(rdTrim(live, 100));
  text.clear();
  for (int i = 0; i < 5; ++i) text += std::to_string(i) + ",4,5,6\n";
  rdFeed(live, text.data(), text.size());
  EXPECT_EQ(rdClose(live), 6);
  EXPECT_EQ(describe(),
            "0:a{9 1,0 4,1 4,2 4,3 4,4 4} 1:b{9 2,0 5,1 5,2 5,3 5,4 5} "
            "2:c{9 3,0 6,1 6,2 6,3 6,4 6}");
  table_options = TableOptions{};
}
