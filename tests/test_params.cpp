/*
 * Checks the parameter table against real X displays. A text is stored under a name by param_set,
 * converted at the first read by param_get or a typed accessor, and the result is kept until the
 * next set. The Params fixture starts each of its tests with an empty table, and its set_and_read
 * returns the report of a read, to be compared with what translate_msg builds. Tests that count
 * color cells or take the fonts away use a server of their own. The table is shared by the whole
 * process, so the test of the uninitialized table needs a process in which param_init has not yet
 * run.
 */
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "params/params.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The full line a failed conversion prints. For Markers set to "maybe" it reads: Parameter
// Markers: can't translate `maybe' into a boolean flag (defaulting to `false'). Tests compare it
// with all of the captured stderr, so a second report would fail too.
std::string translate_msg(const std::string& name, const std::string& text, const char* kind,
                          const char* fallback) {
  return "Parameter " + name + ": can't translate `" + text + "' into " + kind +
         " (defaulting to `" + fallback + "')\n";
}

// A table on the suite's display: conversions here neither read pixels nor
// map windows, so the shared server is enough.
class Params : public ::testing::Test {
 protected:
  // param_init leaves an empty table bound to this display and its default colormap, whatever an
  // earlier test had stored.
  void SetUp() override {
    d_ = vt::suite_display();
    ASSERT_NE(d_, nullptr);
    param_init(d_, DefaultColormap(d_, DefaultScreen(d_)));
  }
  // TearDown also runs when the assertion in SetUp has failed, and then there is no display to
  // close.
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }
  // Sets a parameter and reads it once; returns what the read printed.
  std::string set_and_read(const char* name, int type, const char* text, ParamValue* out) {
    param_set(name, type, text);
    // The capture starts after param_set, so the returned text is what the read alone printed.
    // This shows that conversion waits for the read.
    CaptureStderr();
    ParamValue* got = param_get(name, out);
    std::string err = GetCapturedStderr();
    // param_get hands back the pointer it was given when the name is known, and null otherwise.
    EXPECT_EQ(got, out);
    return err;
  }
  Display* d_ = nullptr;
};

// Turns a dash list into plain ints, so that it can be compared and printed as a vector.
std::vector<int> runs_of(const ParamStyle& s) {
  std::vector<int> r;
  // A run can be as long as 255, which a signed char would show as -1; hence the cast.
  for (int i = 0; i < s.length; ++i) r.push_back(static_cast<unsigned char>(s.dashes[i]));
  return r;
}

// Set, reset and get each print one report and return, so the same line appears three times.
TEST(ParamsUninitialized, EveryOperationReportsAndChangesNothing) {
  ParamValue v{};
  CaptureStderr();
  param_set("Debug", PARAM_BOOL, "on");
  param_reset("Debug", "off");
  EXPECT_EQ(param_get("Debug", &v), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "Parameter table not initialized\n"
            "Parameter table not initialized\n"
            "Parameter table not initialized\n");
  EXPECT_EQ(param_entries(), nullptr);
  // A typed accessor returns a bare value and has no way to say that there is none, so it ends the
  // process instead. EXPECT_DEATH runs it in a child.
  EXPECT_DEATH(param_int("Debug"), "");
}

// A flag must be one of the known words as a whole, in any case. Nothing is trimmed or cut: " yes"
// and "yess" are reported and count as false, and so is "2".
TEST_F(Params, FlagWords) {
  struct Case {
    const char* text;
    int value;
    bool reported;
  } cases[] = {
      {"on", 1, false},          {"yes", 1, false},      {"Yes", 1, false},
      {"TRUE", 1, false},        {"1", 1, false},        {"Affirmative", 1, false},
      {"off", 0, false},         {"Off", 0, false},      {"no", 0, false},
      {"false", 0, false},       {"0", 0, false},        {"NEGATIVE", 0, false},
      {"maybe", 0, true},        {"", 0, true},          {" yes", 0, true},
      {"yess", 0, true},         {"2", 0, true},
  };
  for (const Case& c : cases) {
    ParamValue v{};
    std::string err = set_and_read("Markers", PARAM_BOOL, c.text, &v);
    EXPECT_EQ(v.type, PARAM_BOOL);
    EXPECT_EQ(v.as_bool, c.value) << "`" << c.text << "'";
    EXPECT_EQ(err, c.reported ? translate_msg("Markers", c.text, "a boolean flag", "false") : "")
        << "`" << c.text << "'";
    // Reads through the accessor under another spelling; after a report it must give the same
    // fallback 0.
    EXPECT_EQ(param_bool("markers"), c.value);
  }
}

// Leading blanks and trailing text are accepted, so "  7" gives 7 and "12abc" gives 12. Without a
// number at the start the value is 0 and a report is printed.
TEST_F(Params, NumbersAreReadAsALeadingNumber) {
  // One step outside the int range gives 0 and a report. For "-4294967296" the value alone proves
  // little, since wrapping to 32 bits would also give 0; there the report makes the difference.
  struct IntCase {
    const char* text;
    int value;
    bool reported;
  } ints[] = {{"2", 2, false},  {"12abc", 12, false}, {"-5", -5, false}, {"  7", 7, false},
              {"+3", 3, false}, {"abc", 0, true},     {"", 0, true},     {"x12", 0, true},
              // The ends of the range, and beyond them no wrapping around.
              {"2147483647", 2147483647, false}, {"-2147483648", -2147483647 - 1, false},
              {"2147483648", 0, true}, {"-2147483649", 0, true},
              {"99999999999999999999999", 0, true}, {"-4294967296", 0, true}};
  for (const IntCase& c : ints) {
    ParamValue v{};
    std::string err = set_and_read("BorderSize", PARAM_INT, c.text, &v);
    EXPECT_EQ(v.as_int, c.value) << "`" << c.text << "'";
    EXPECT_EQ(err, c.reported ? translate_msg("BorderSize", c.text, "an integer", "0") : "");
  }
  // The same rule for doubles: "1e3x" is 1000. The fallback is shown as "0.0" here, not as "0".
  struct DblCase {
    const char* text;
    double value;
    bool reported;
  } dbls[] = {{"0.0", 0.0, false}, {"-1.5", -1.5, false}, {"1e3x", 1000.0, false},
              {"2.5cm", 2.5, false}, {"x", 0.0, true},   {"", 0.0, true}};
  for (const DblCase& c : dbls) {
    ParamValue v{};
    std::string err = set_and_read("BarBase", PARAM_DBL, c.text, &v);
    EXPECT_DOUBLE_EQ(v.as_dbl, c.value) << "`" << c.text << "'";
    EXPECT_EQ(err, c.reported ? translate_msg("BarBase", c.text, "a double", "0.0") : "");
    EXPECT_DOUBLE_EQ(param_dbl("BarBase"), c.value);
  }
  // A number that is not finite (a data line "BarBase: inf") gives way to
  // the setting's own default, the first text it was given.
  param_set("BarWidth", PARAM_DBL, "-1.0");
  // 1e309 is beyond the largest double and would become infinity, so it is treated like "inf". The
  // default stays "-1.0" through all four rounds, although each round stores a new text.
  for (const char* text : {"inf", "-Infinity", "nan", "1e309"}) {
    ParamValue v{};
    std::string err = set_and_read("BarWidth", PARAM_DBL, text, &v);
    EXPECT_DOUBLE_EQ(v.as_dbl, -1.0) << "`" << text << "'";
    EXPECT_EQ(err, translate_msg("BarWidth", text, "a finite number", "-1.0"));
  }
}

// A negative width becomes 0 with a report of its own kind: "-3x" reads as -3 and is then refused
// as "a width", while "abc" already fails as "an integer".
TEST_F(Params, WidthsAreNeverNegative) {
  // Marks the names as widths before either has a value. The mark ignores case as well, since the
  // "gridsize" row relies on the one made for "GridSize".
  for (const char* name : {"LineWidth", "GridSize"}) param_width(name);
  struct Case {
    const char* name;
    const char* text;
    int value;
    const char* kind;   // of the report, or null
  } cases[] = {
      {"LineWidth", "-5", 0, "a width"},  {"gridsize", "-3x", 0, "a width"},
      {"LineWidth", "4", 4, nullptr},     {"LineWidth", "0", 0, nullptr},
      {"LineWidth", "abc", 0, "an integer"},
      // Beyond the range of an int, rather than wrapped to a large width.
      {"LineWidth", "-2147483649", 0, "an integer"},
      // Only the widths: another integer may be negative.
      {"Other", "-5", -5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.text);
    ParamValue v{};
    std::string err = set_and_read(c.name, PARAM_INT, c.text, &v);
    EXPECT_EQ(v.as_int, c.value);
    EXPECT_EQ(err, c.kind ? translate_msg(c.name, c.text, c.kind, "0") : "");
    // Once, at the first read.
    CaptureStderr();
    // The corrected value is kept, so this second read returns it without converting or reporting
    // again.
    EXPECT_EQ(param_int(c.name), c.value);
    EXPECT_EQ(GetCapturedStderr(), "");
  }
}

// When a text does not convert, the first text the parameter ever got is tried, and black is used
// if that fails too. The report names the color that was used in the end.
TEST_F(Params, ColourFallsBackToItsBuiltInDefault) {
  // The first text a parameter gets is its built-in default.
  param_set("Background", PARAM_PIXEL, "#ccc");
  param_set("Foreground", PARAM_PIXEL, "black");
  param_set("Odd", PARAM_PIXEL, "no such default");
  struct Case {
    const char* name;
    const char* text;
    const char* used;
    // One component is enough, because each expected color is a grey: green is compared with the
    // red value as well.
    unsigned short red;
  } cases[] = {
      {"Background", "#zzz", "#ccc", 0xc000},
      {"Foreground", "nosuch", "black", 0},
      {"Background", "", "#ccc", 0xc000},
      // The default itself does not convert: black.
      {"Odd", "no such default", "black", 0},
      {"Odd", "nor this", "black", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.text);
    ParamValue v{};
    std::string err = set_and_read(c.name, PARAM_PIXEL, c.text, &v);
    EXPECT_EQ(err, translate_msg(c.name, c.text, "a color", c.used));
    // Only the high byte is compared, as a server may fill the low byte in its own way. For "#ccc"
    // the value 0xc000 leaves 0xc0.
    EXPECT_EQ(v.as_color.red >> 8, c.red >> 8);
    EXPECT_EQ(v.as_color.green >> 8, c.red >> 8);
  }
}

// A text of ones and zeros becomes the lengths of its runs, so "010111" gives 1, 1, 1, 3. Which
// digit comes first is not kept: "1110" and "0001" both give 3, 1. An empty text is an empty list
// without a report, while a bad text gives the list of "1".
TEST_F(Params, StyleRuns) {
  struct Case {
    std::string text;
    std::vector<int> runs;
    bool reported;
  } cases[] = {
      {"1", {1}, false},
      {"10", {1, 1}, false},
      {"11110000", {4, 4}, false},
      {"010111", {1, 1, 1, 3}, false},
      {"1110", {3, 1}, false},
      {"0001", {3, 1}, false},
      {"1111111100000000", {8, 8}, false},
      {"11001111", {2, 2, 4}, false},
      {"0011000111", {2, 2, 3, 3}, false},
      {"", {}, false},
      {std::string(255, '1') + "0", {255, 1}, false},
      {"102", {1}, true},
      {"1 0", {1}, true},
      {"abc", {1}, true},
      // One byte per dash: a longer run cannot be expressed.
      {std::string(256, '1'), {1}, true},
  };
  for (const Case& c : cases) {
    ParamValue v{};
    std::string err = set_and_read("GridStyle", PARAM_STYLE, c.text.c_str(), &v);
    EXPECT_EQ(v.type, PARAM_STYLE);
    EXPECT_EQ(runs_of(v.as_style), c.runs) << "`" << c.text << "'";
    EXPECT_EQ(err, c.reported ? translate_msg("GridStyle", c.text, "a line style", "1") : "")
        << "`" << c.text << "'";
    ParamStyle s = param_style("GridStyle");
    // Compares the addresses of the two lists, so a second conversion into a new list would fail
    // here.
    EXPECT_EQ(s.dashes, v.as_style.dashes) << "the accessor hands out the same list";
  }
}

TEST_F(Params, StringValuePointsAtTheStoredText) {
  param_set("TitleText", PARAM_STR, "Vor Lin");
  char* s = param_str("TitleText");
  EXPECT_STREQ(s, "Vor Lin");
  // Compares addresses. s points into the table and is not used again after the next param_set,
  // which replaces the text.
  EXPECT_EQ(param_str("titletext"), s) << "no copy is made per read";
  param_set("TitleText", PARAM_STR, "");
  EXPECT_STREQ(param_str("TitleText"), "");
}

TEST_F(Params, ConversionHappensOnceAndAgainAfterASet) {
  param_set("LineWidth", PARAM_INT, "abc");
  CaptureStderr();
  EXPECT_EQ(param_int("LineWidth"), 0);
  EXPECT_EQ(param_int("LineWidth"), 0);
  // Two reads but one report: the fallback 0 is kept like any converted value.
  EXPECT_EQ(GetCapturedStderr(), translate_msg("LineWidth", "abc", "an integer", "0"))
      << "reported once, at the first read";
  param_set("LineWidth", PARAM_INT, "4");
  // A set discards the kept value, so this read converts the new text instead of returning the old
  // 0.
  EXPECT_EQ(param_int("LineWidth"), 4);
  // The type can change with a set.
  param_set("LineWidth", PARAM_DBL, "2.5");
  EXPECT_DOUBLE_EQ(param_dbl("LineWidth"), 2.5);
}

// Both spellings lead to one entry. The dump shows "Debug", the name from the first set, with
// "yes", the text from the last.
TEST_F(Params, NamesIgnoreCaseAndKeepTheFirstSpelling) {
  param_set("Debug", PARAM_BOOL, "false");
  param_set("DEBUG", PARAM_BOOL, "yes");
  EXPECT_EQ(param_entries()->entry_count, 1);
  for (const char* n : {"Debug", "debug", "DEBUG", "dEbUg"}) EXPECT_EQ(param_bool(n), 1) << n;
  CaptureStdout();
  param_dump();
  std::fflush(stdout);
  EXPECT_EQ(GetCapturedStdout(), "Debug (BOOL) = yes\n");
}

TEST_F(Params, DumpFollowsTheTableWalkAndShowsTheText) {
  // The last row has a type code without a name, so its parentheses stay empty: "Odd () = odd
  // text".
  struct Row {
    const char* name;
    int type;
    const char* text;
    const char* type_name;
  } rows[] = {
      {"BorderSize", PARAM_INT, "2", "INT"},      {"TitleText", PARAM_STR, "Vor Lin", "STR"},
      {"Foreground", PARAM_PIXEL, "black", "PIXEL"}, {"LabelFont", PARAM_FONT, "fixed", "FONT"},
      {"GridStyle", PARAM_STYLE, "10", "STYLE"},  {"Ticks", PARAM_BOOL, "off", "BOOL"},
      {"BarBase", PARAM_DBL, "0.0", "DBL"},       {"Odd", 9, "odd text", ""},
  };
  for (const Row& r : rows) param_set(r.name, r.type, r.text);
  param_set("BorderSize", PARAM_INT, "12abc");
  EXPECT_EQ(param_int("BorderSize"), 12);   // a read does not change the dump

  // Expected lines, in the order the table itself walks its names.
  std::map<std::string, std::string> line;
  for (const Row& r : rows)
    line[r.name] = std::string(r.name) + " (" + r.type_name + ") = " + r.text + "\n";
  // The dump shows the stored text "12abc", not the 12 that was read from it.
  line["BorderSize"] = "BorderSize (INT) = 12abc\n";
  std::vector<std::string> order;
  // The dump order is that of the hash table, so it is taken from the table instead of being
  // written down here. The callback has to be a plain function pointer and cannot capture, so the
  // vector travels as the st_word argument.
  st_foreach(
      param_entries(),
      [](st_word key, st_word, st_word arg) {
        reinterpret_cast<std::vector<std::string>*>(arg)->push_back(
            reinterpret_cast<const char*>(key));
        // Tells st_foreach to go on with the next entry.
        return static_cast<int>(ST_NEXT);
      },
      reinterpret_cast<st_word>(&order));
  ASSERT_EQ(order.size(), std::size(rows));
  std::string expect;
  // at() throws for a name that is not in the map, so a key stored in another spelling fails the
  // test instead of adding an empty line.
  for (const std::string& n : order) expect += line.at(n);
  CaptureStdout();
  param_dump();
  std::fflush(stdout);
  EXPECT_EQ(GetCapturedStdout(), expect);
}

// param_reset takes no type, so it can only work on a name that already has one. For an unknown
// name it prints a report and leaves the table empty.
TEST_F(Params, ResetKeepsTheTypeAndNeverCreates) {
  CaptureStderr();
  param_reset("Nonesuch", "1");
  EXPECT_EQ(GetCapturedStderr(), "Cannot reset unknown parameter `Nonesuch'\n");
  ParamValue v{};
  EXPECT_EQ(param_get("Nonesuch", &v), nullptr);
  EXPECT_EQ(param_entries()->entry_count, 0);

  param_set("Nonesuch", PARAM_DBL, "1.5");
  EXPECT_DOUBLE_EQ(param_dbl("Nonesuch"), 1.5);
  CaptureStderr();
  param_reset("NONESUCH", "2.25");
  EXPECT_EQ(GetCapturedStderr(), "");
  ASSERT_EQ(param_get("nonesuch", &v), &v);
  EXPECT_EQ(v.type, PARAM_DBL);
  // 1.5 had already been read, so 2.25 shows that a reset discards the kept value just as a set
  // does.
  EXPECT_DOUBLE_EQ(v.as_dbl, 2.25);
}

TEST_F(Params, UnknownTypeCodeKeepsOnlyTheCode) {
  param_set("Odd", 42, "whatever");
  ParamValue v{};
  // A value other than 0, so that the check below can tell a cleared field from an untouched one.
  v.as_int = 1234;
  CaptureStderr();
  ASSERT_EQ(param_get("Odd", &v), &v);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(v.type, 42);
  EXPECT_EQ(v.as_int, 0);
}

// param_get returns null for a missing name, but the typed accessors end the process. The empty
// pattern accepts whatever they print. The first read shows that a name in another case does not
// count as missing.
TEST_F(Params, AccessorsAbortOnAMissingName) {
  param_set("There", PARAM_INT, "1");
  EXPECT_EQ(param_int("there"), 1);
  EXPECT_DEATH(param_int("Missing"), "");
  EXPECT_DEATH(param_str("Missing"), "");
  EXPECT_DEATH(param_pixel("Missing"), "");
  EXPECT_DEATH(param_color("Missing"), "");
  EXPECT_DEATH(param_font("Missing"), "");
  EXPECT_DEATH(param_style("Missing"), "");
  EXPECT_DEATH(param_bool("Missing"), "");
  EXPECT_DEATH(param_dbl("Missing"), "");
}

// The expected values follow from lower-case letters and a factor of 997: for "ab", 97 * 997 + 98
// = 96807, which leaves 7 modulo 11. "Z" counts as 122, the code of "z", while "@" and "[", the
// neighbours of the range A to Z, keep 64 and 91. The byte 0xff gives 1, where an unsigned reading
// would give 255.
TEST(ParamsHash, CaseInsensitiveStringHash) {
  struct Case {
    const char* text;
    int modulus, want;
  } cases[] = {
      {"ab", 11, 7},  {"AB", 11, 7}, {"aB", 96808, 96807}, {"", 5, 0},
      {"Z", 1000, 122}, {"@", 1000, 64}, {"[", 1000, 91},  {"\xff", 1000, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(strihash(c.text, c.modulus), c.want) << c.text;
  for (int m : {1, 11, 23, 47}) {
    EXPECT_EQ(strihash("ReverseVideo", m), strihash("REVERSEVIDEO", m));
    // For a name in lower case the result equals that of the case-sensitive st_strhash.
    EXPECT_EQ(strihash("ReverseVideo", m), st_strhash(reinterpret_cast<st_word>("reversevideo"), m));
  }
  // 300 letters go far beyond the range of an int. The result still has to lie between 0 and m -
  // 1, as it serves as an index into the table's bins.
  std::string long_name(300, 'Q');
  for (int m : {1, 7, 2147483647}) {
    int h = strihash(long_name.c_str(), m);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, m);
  }
}

TEST_F(Params, ColorsFromTheServer) {
  int scr = DefaultScreen(d_);
  struct Case {
    const char* text;
    unsigned short red, green, blue;
    bool reported;
  } cases[] = {
      {"black", 0, 0, 0, false},
      {"White", 65535, 65535, 65535, false},
      {"BLACK", 0, 0, 0, false},
      {"#ccc", 0xc000, 0xc000, 0xc000, false},   // #RGB scales as R << 12
      {"red", 65535, 0, 0, false},
      {"no such colour", 0, 0, 0, true},
      {"", 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    ParamValue v{};
    std::string err = set_and_read("Background", PARAM_PIXEL, c.text, &v);
    EXPECT_EQ(v.type, PARAM_PIXEL);
    EXPECT_EQ(err, c.reported ? translate_msg("Background", c.text, "a color", "black") : "")
        << c.text;
    // The record matches what the server holds in that pixel.
    XColor q{};
    // XQueryColor takes the pixel as input and fills in the color that the colormap holds for it.
    q.pixel = v.as_color.pixel;
    XQueryColor(d_, DefaultColormap(d_, scr), &q);
    EXPECT_EQ(v.as_color.red, q.red) << c.text;
    // The table gives the color that was asked for. The server may round it to its own precision,
    // so only the high bytes have to agree.
    EXPECT_EQ(v.as_color.red >> 8, c.red >> 8) << c.text;
    EXPECT_EQ(v.as_color.green >> 8, c.green >> 8) << c.text;
    EXPECT_EQ(v.as_color.blue >> 8, c.blue >> 8) << c.text;
    EXPECT_EQ(param_pixel("background"), v.as_color.pixel);
    EXPECT_EQ(param_color("background").blue, v.as_color.blue);
  }
  param_set("Border", PARAM_PIXEL, "black");
  // Black and white have to be the screen's own pixels, not just cells of the same color.
  EXPECT_EQ(param_pixel("Border"), BlackPixel(d_, scr));
  param_set("Border", PARAM_PIXEL, "white");
  EXPECT_EQ(param_pixel("Border"), WhitePixel(d_, scr));
}

// The FONT property holds an atom, and the atom's name is the full name of the loaded font. A font
// without the property gives an empty string.
std::string font_name(Display* d, XFontStruct* f) {
  unsigned long atom = 0;
  if (!XGetFontProperty(f, XA_FONT, &atom)) return "";
  char* n = XGetAtomName(d, static_cast<Atom>(atom));
  std::string s = n ? n : "";
  // Xlib allocates the string from XGetAtomName, and the caller has to release it.
  if (n) XFree(n);
  return s;
}

// A family and a size is the short form: "helvetica-18" has to load a font with "-180-" in its
// name, the size in tenths of a point. Other texts are tried as font names. Where name_part is
// empty, find matches any name, and only the loading and the report are checked.
TEST_F(Params, FontsByShortFormOrByName) {
  struct Case {
    const char* text;
    const char* name_part;   // expected in the loaded font's name (lower case)
    bool reported;
  } cases[] = {
      {"helvetica-12", "-helvetica-medium-r-normal-", false},
      {"helvetica-18", "-180-", false},
      {"fixed", "", false},
      {"9x15", "", false},
      {"-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1", "-misc-fixed-", false},
      {"nosuchfamily-12", "", true},
      {"helvetica-0", "", true},   // no positive size: loaded by name, which fails
      {"nosuchfont", "", true},
  };
  for (const Case& c : cases) {
    ParamValue v{};
    std::string err = set_and_read("LabelFont", PARAM_FONT, c.text, &v);
    // font_name reads through this pointer, so the test cannot go on without a font.
    ASSERT_NE(v.as_font, nullptr) << c.text;
    EXPECT_EQ(err, c.reported ? translate_msg("LabelFont", c.text, "a font", "fixed") : "")
        << c.text;
    std::string name = font_name(d_, v.as_font);
    // Servers may report the name in mixed case, while the expected parts are in lower case.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(name.find(c.name_part), std::string::npos) << c.text << " loaded " << name;
    EXPECT_EQ(param_font("labelfont"), v.as_font);
  }
  // A font text of any length is safe.
  std::string huge(5000, 'x');
  // The ending gives the text the short form of family and size, with a family name of 5000
  // letters.
  huge += "-12";
  param_set("TitleFont", PARAM_FONT, huge.c_str());
  CaptureStderr();
  EXPECT_NE(param_font("TitleFont"), nullptr);
  EXPECT_NE(GetCapturedStderr().find("into a font (defaulting to `fixed')"), std::string::npos);
}

// Free read-write cells left in a colormap (allocated, then given back).
int free_cells(Display* d, Colormap c) {
  // Takes cells one by one until the server refuses, then returns them all, so the count leaves
  // the colormap as it was. With 3 free cells, the fourth call fails and the result is 3.
  std::vector<unsigned long> px;
  unsigned long p = 0;
  while (XAllocColorCells(d, c, False, nullptr, 0, &p, 1)) px.push_back(p);
  // Only the cells taken here are released; with none taken there is nothing to pass on.
  if (!px.empty()) XFreeColors(d, c, px.data(), static_cast<int>(px.size()), 0);
  return static_cast<int>(px.size());
}

// An 8-bit server has a colormap of shared cells, so allocation and release
// can be seen.
class ParamsPseudoColor : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = srv_.open();
    // Counting cells needs a colormap with writable cells. A TrueColor map has none, and each
    // count would be 0.
    ASSERT_EQ(DefaultVisual(d_, DefaultScreen(d_))->c_class, PseudoColor);
    cmap_ = DefaultColormap(d_, DefaultScreen(d_));
    param_init(d_, cmap_);
  }
  void TearDown() override { XCloseDisplay(d_); }
  // The third value is the depth of 8 bits. The server belongs to the test, so no other test's
  // cells disturb the counts.
  vt::XServer srv_{640, 480, 8};
  Display* d_ = nullptr;
  Colormap cmap_ = 0;
};

// A color costs a cell from its first read until the next set. The counts go start, start - 1
// after the read, and start again as soon as the new text is set, even before that is read.
TEST_F(ParamsPseudoColor, SettingAReadColorReleasesItsCell) {
  int start = free_cells(d_, cmap_);
  ASSERT_GT(start, 10);
  param_set("ZeroColor", PARAM_PIXEL, "#123456");
  EXPECT_EQ(free_cells(d_, cmap_), start) << "nothing is allocated before the first read";
  // Only the allocation matters here, so the pixel itself is not used.
  param_pixel("ZeroColor");
  EXPECT_EQ(free_cells(d_, cmap_), start - 1);
  param_pixel("ZeroColor");
  EXPECT_EQ(free_cells(d_, cmap_), start - 1) << "a second read allocates nothing";

  param_set("ZeroColor", PARAM_PIXEL, "#654321");
  EXPECT_EQ(free_cells(d_, cmap_), start);
  // Rules out the fallback: black would mean that "#654321" had not been allocated at all.
  EXPECT_NE(param_pixel("ZeroColor"), BlackPixel(d_, 0));
  EXPECT_EQ(free_cells(d_, cmap_), start - 1);

  // Black and white take no cell, and setting them again frees none.
  param_set("ZeroColor", PARAM_PIXEL, "white");
  EXPECT_EQ(param_pixel("ZeroColor"), WhitePixel(d_, 0));
  param_set("ZeroColor", PARAM_PIXEL, "Black");
  EXPECT_EQ(param_pixel("ZeroColor"), BlackPixel(d_, 0));
  param_set("ZeroColor", PARAM_PIXEL, "#abcdef");
  // The new text has not been read yet, so the full number shows that nothing is held after the
  // changes from white to black.
  EXPECT_EQ(free_cells(d_, cmap_), start);
}

TEST_F(ParamsPseudoColor, FullColormapFallsBackToBlack) {
  std::vector<unsigned long> held;
  unsigned long p = 0;
  while (XAllocColorCells(d_, cmap_, False, nullptr, 0, &p, 1)) held.push_back(p);
  // At least one cell was free before the loop, so the colormap is full because of this test.
  ASSERT_FALSE(held.empty());
  param_set("1.Color", PARAM_PIXEL, "#123456");
  CaptureStderr();
  // The text is valid but no cell is left for it. It is also the parameter's first text and so its
  // own default, which leaves only the fallback; the color is dark, so that is black.
  EXPECT_EQ(param_pixel("1.Color"), BlackPixel(d_, 0));
  EXPECT_EQ(GetCapturedStderr(), translate_msg("1.Color", "#123456", "a color", "black"));
  XColor c = param_color("1.Color");
  EXPECT_EQ(c.red, 0);
  // The fallback black is not a cell of ours: setting again frees nothing.
  param_set("1.Color", PARAM_PIXEL, "black");
  // The cells in held are still taken, so the count has to be 0. A cell released by the set would
  // show up here as 1.
  EXPECT_EQ(free_cells(d_, cmap_), 0);
}

TEST_F(ParamsPseudoColor, FullColormapFallsBackToTheNearerOfBlackAndWhite) {
  // A light default that cannot be allocated either gives white, so that a
  // background does not turn black.
  param_set("Background", PARAM_PIXEL, "#ccc");
  // Neither text is read before the colormap is full, so "#ccc" has no cell to fall back on. The
  // parameter keeps "#ccc" as its default because it was set first.
  param_set("Background", PARAM_PIXEL, "#zzz");
  std::vector<unsigned long> held;
  unsigned long p = 0;
  while (XAllocColorCells(d_, cmap_, False, nullptr, 0, &p, 1)) held.push_back(p);
  ASSERT_FALSE(held.empty());
  CaptureStderr();
  // The grey "#ccc" lies nearer to white than to black, and the report names white as the color
  // used.
  EXPECT_EQ(param_pixel("Background"), WhitePixel(d_, 0));
  EXPECT_EQ(GetCapturedStderr(), translate_msg("Background", "#zzz", "a color", "white"));
}

TEST(ParamsFonts, MissingFallbackFontEndsTheRun) {
  // The font path holds for the whole server, so changing it on the suite's shared one would take
  // the fonts from other tests.
  vt::XServer srv(640, 480, 24);
  vt::TempDir dir;
  // A font directory whose index lists 0 fonts, so that not even "fixed" can be found.
  dir.write("fonts.dir", "0\n");
  // The whole run sits in one lambda because EXPECT_EXIT executes it in a child process, which is
  // the one that ends.
  auto run = [&] {
    Display* d = srv.open();
    char* path[] = {const_cast<char*>(dir.path().c_str())};
    XSetFontPath(d, path, 1);
    // Waits until the server has handled the new path, so that an error about it would come up
    // here and not during the font request.
    XSync(d, False);
    param_init(d, DefaultColormap(d, DefaultScreen(d)));
    param_set("LabelFont", PARAM_FONT, "helvetica-12");
    param_font("LabelFont");
    // Reached only if a font was returned. Both the extra line and the exit status 0 then make the
    // test fail.
    std::fprintf(stderr, "returned a font\n");
    std::exit(0);
  };
  // The pattern is anchored at both ends, so these two lines have to be all that the child prints:
  // the usual report first, then the one about the fallback font.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
              "^Parameter LabelFont: can't translate `helvetica-12' into a font \\(defaulting to "
              "`fixed'\\)\n"
              "Parameter LabelFont: cannot load the fallback font `fixed'\n$");
}

}  // namespace
