// Start-up from the command line to the first window, and the event loop.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "core/display.h"
#include "input/reader.h"
#include "params/params.h"
#include "plot/plot.h"

namespace {

const std::string kBin = VORLIN_BIN;
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- display

struct DisplayCase {
  std::vector<std::string> args;
  std::string env_display;   // DISPLAY of the child
  std::string shown;         // the name in the report
};
void PrintTo(const DisplayCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << ' ';
}

class CannotOpenDisplay : public testing::TestWithParam<DisplayCase> {};

// One line that names what was tried and what works without a display,
// and an ordinary failure.
TEST_P(CannotOpenDisplay, ReportsTheChosenNameInOneLine) {
  const DisplayCase& c = GetParam();
  vt::RunResult r = vt::run_vorlin(c.args, {.display = c.env_display, .timeout = 20});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kBin + ": cannot open display `" + c.shown +
                       "' (-o file writes the plot without one)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, CannotOpenDisplay,
    testing::Values(
        // Without -display the environment decides, and is named.
        DisplayCase{{"data"}, ":999", ":999"},
        DisplayCase{{"-display", ":998", "data"}, "", ":998"},
        // The first of two wins.
        DisplayCase{{"-display", ":997", "-display", ":996"}, "", ":997"},
        // A -display in last position has no name after it and is not used.
        DisplayCase{{"data", "-display"}, ":995", ":995"},
        // An option's argument is never an option: here the title.
        DisplayCase{{"-t", "-display", "data.txt"}, ":994", ":994"},
        DisplayCase{{"-t", "-display", ":993"}, ":992", ":992"},
        DisplayCase{{"-2", "-display", "-display", ":991"}, ":990", ":991"},
        DisplayCase{{"-lx", "-display", ":989"}, ":988", ":988"}));

TEST(CannotOpenDisplay, WithoutAnyDisplayNameSaysSo) {
  // A bare name unsets the variable.
  vt::RunResult r = vt::run_vorlin({"data"}, {.env = {"DISPLAY"}, .timeout = 20});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            kBin + ": cannot open display: DISPLAY is not set (-o file writes the plot without one)\n");
}

TEST(CannotOpenDisplay, AnEmptyNameIsABadCommandLine) {
  // With or without a DISPLAY to fall back on, and with -o too.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-display", "", "data"}, {"-o", "x.ps", "-display", "", "data"}}) {
    SCOPED_TRACE(args.size());
    vt::RunResult r = vt::run_vorlin(args, {.timeout = 20});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: -display: empty display name\nvorlin -h for the options\n");
  }
}

// ----------------------------------------------- runs that end before a window

struct Failure {
  std::string name;
  std::map<std::string, std::string> files;   // written to a scratch directory
  std::vector<std::string> args;              // "@name" is replaced by its path
  std::string input;
  std::string err;                            // "@name" replaced likewise
};
void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

std::string expand(std::string s, const vt::TempDir& dir) {
  for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at)) {
    size_t end = at + 1;
    while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) ||
                              std::strchr(".:-", s[end])))
      end++;
    std::string path = dir.path() + "/" + s.substr(at + 1, end - at - 1);
    s.replace(at, end - at, path);
    at += path.size();
  }
  return s;
}

std::vector<std::string> prepare(const std::map<std::string, std::string>& files,
                                 const std::vector<std::string>& args, const vt::TempDir& dir) {
  for (const auto& [name, content] : files) dir.write(name, content);
  std::vector<std::string> out;
  for (const auto& a : args) out.push_back(expand(a, dir));
  return out;
}

class StartupFailure : public testing::TestWithParam<Failure> {};

TEST_P(StartupFailure, ReportsAndExitsWithStatus1WithoutAWindow) {
  const Failure& c = GetParam();
  vt::XServer srv;
  vt::TempDir dir;
  bool saw_window = true;
  vt::RunResult r =
      vt::run_until_window(srv, prepare(c.files, c.args, dir), {.input = c.input}, &saw_window);
  EXPECT_FALSE(saw_window);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, expand(c.err, dir));
}

const std::string kProblems = "Problems found with input data.\n";
const std::string kNoStdin = "Warning:  no data in `standard input'\n";
const std::string kLogY =
    "Cannot plot non-positive Y values\nwhen the logarithmic option is selected.\n";
const std::string kLogX =
    "Cannot plot non-positive X values\nwhen the logarithmic option is selected.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    testing::Values(
        Failure{"BadLine", {{"a", "zz 1\n1 1\n"}}, {"@a"}, "",
                "Error in file `@a' at line 1:\n  Unknown line type\n" + kProblems},
        // Every file is read before the run stops.
        Failure{"TwoBadFiles",
                {{"a", "zz 1\n1 1\n"}, {"b", "1 1\n2 2\n"}, {"c", "1 1\n7\n"}},
                {"@a", "@b", "@c"},
                "",
                "Error in file `@a' at line 1:\n  Unknown line type\n"
                "Error in file `@c' at line 2:\n  Cannot read second coordinate\n" +
                    kProblems},
        // An input without points says so.
        Failure{"EmptyFirstFile", {{"a", ""}, {"b", "1 1\n"}}, {"@a", "@b"}, "",
                "Warning:  no data in `@a'\n" + kProblems},
        Failure{"OnlyComments", {{"a", "# nothing\n\n"}}, {"@a"}, "",
                "Warning:  no data in `@a'\n" + kProblems},
        Failure{"EmptyStdin", {}, {}, "", kNoStdin + kProblems},
        Failure{"StdinWithoutPoints", {}, {}, "junk here\n", kNoStdin + kProblems},
        // Options are applied only after the data were read fine.
        Failure{"ProblemsBeforeOptions", {{"a", ""}}, {"-lny", "@a"}, "",
                "Warning:  no data in `@a'\n" + kProblems},
        // A binary file alone leaves nothing to draw.
        Failure{"OnlyABinaryFile", {{"a", std::string("1 1\n\0\x7f" "ELF\n2 2\n", 13)}}, {"@a"}, "",
                "Warning:  `@a' holds binary data, not text: not read\n" + kProblems},
        // The first twenty bad lines of a file are shown, the rest counted;
        // the next file's are shown again.
        Failure{"ManyBadLines",
                {{"a", [] {
                    std::string text;
                    for (int i = 0; i < 25; i++) text += "bad\n1 1\n";
                    return text;
                  }()},
                 {"b", "bad\n"}},
                {"@a", "@b"},
                "",
                [] {
                  std::string text;
                  for (int i = 0; i < 20; i++)
                    text += "Error in file `@a' at line " + std::to_string(2 * i + 1) +
                         ":\n  Unknown line type\n";
                  return text + "  ... and 5 more errors in `@a'\n" +
                         "Error in file `@b' at line 1:\n  Unknown line type\n" + kProblems;
                }()},
        // A line beyond the bound is a bad line; reading goes on after it.
        Failure{"LineTooLong",
                {{"a", "1 1\n" + std::string(1 << 20, '#') + "x\n2 2\n" +
                           std::string(3 << 20, '7')}},
                {"@a"},
                "",
                "Error in file `@a' at line 2:\n  Line too long\n"
                "Error in file `@a' at line 4:\n  Line too long\n" +
                    kProblems},
        Failure{"LogYZero", {{"a", "1 0\n"}}, {"-lny", "@a"}, "", kLogY},
        // Only when a logarithmic axis can show none of the points; the Y
        // test comes first.
        Failure{"LogBothZero", {{"a", "0 0\n"}, {"b", "5 -5\n"}}, {"-lnx", "-lny", "@a", "@b"}, "", kLogY},
        Failure{"LogXNegative", {{"a", "-2 2\n-1 5\n"}}, {"-lnx", "@a"}, "", kLogX},
        Failure{"LogFromDataFile", {{"a", "LogY: on\n3 -2\n"}}, {"@a"}, "", kLogY},
        Failure{"LogFromStdin", {}, {"-lnx"}, "0 1\n", kLogX},
        // A file name with a colon is a data file when such a file exists.
        Failure{"ColonInFileName", {{"run-12:30.dat", "1 1\nzz 1\n"}}, {"@run-12:30.dat"}, "",
                "Error in file `@run-12:30.dat' at line 2:\n  Unknown line type\n" +
                    kProblems},
        // Nothing could be read at all: warn for each, then stop, and
        // standard input is not read instead.
        Failure{"NothingReadable",
                {},
                {"@x", "@y"},
                "1 2\n",
                "Warning:  cannot open file `@x': No such file or directory\n"
                "Warning:  cannot open file `@y': No such file or directory\n" +
                    kProblems},
        // A file of points that are all not finite has no point at all.
        Failure{"NoFinitePoint",
                {{"a", "inf 1\n1 nan\n"}},
                {"@a"},
                "",
                "Warning:  2 points with values that are not finite skipped in `@a'\n"
                "Warning:  no data in `@a'\n" +
                    kProblems}),
    [](const testing::TestParamInfo<Failure>& i) { return i.param.name; });

// ------------------------------------------------ runs that reach a window

struct Reaches {
  std::string name;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  std::string input;
  std::string err;
};
void PrintTo(const Reaches& c, std::ostream* os) { *os << c.name; }

class StartupSuccess : public testing::TestWithParam<Reaches> {};

TEST_P(StartupSuccess, OpensTheWindowAndEndsWithControlC) {
  const Reaches& c = GetParam();
  vt::XServer srv;
  vt::TempDir dir;
  bool saw_window = false;
  vt::RunResult r =
      vt::run_until_window(srv, prepare(c.files, c.args, dir), {.input = c.input}, &saw_window);
  EXPECT_TRUE(saw_window) << r.err;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, expand(c.err, dir));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupSuccess,
    testing::Values(
        Reaches{"OneFile", {{"a", "1 2\n3 4\n"}}, {"-m", "@a"}, "", ""},
        Reaches{"Stdin", {}, {}, "1 2\n3 4\n", ""},
        // Standard input is forgiving about lines it cannot read.
        Reaches{"StdinWithJunk", {}, {}, "junk\n1 2\nmove 1\n3 4\n", ""},
        Reaches{"UnreadableThenGood",
                {{"b", "1 2\n"}},
                {"@nothere", "@b"},
                "",
                "Warning:  cannot open file `@nothere': No such file or directory\n"},
        // More than 64 sets: the first 64 are shown and the run goes on.
        Reaches{"TooManySets",
                {{"a", [] {
                    std::string sets;
                    for (int n = 0; n < 66; n++) sets += std::to_string(n) + " 1\n\n";
                    return sets;
                  }()}},
                {"@a"},
                "",
                "Warning:  too many data sets in `@a' at line 129 - extra data ignored (each blank "
                "line starts a set; with -bl one blank line breaks the line)\n"},
        // A file with a NUL byte in its first block is not text: said once,
        // and the others are drawn.
        Reaches{"BinaryFileBesideAGoodOne",
                {{"a", std::string("1 1\n\0\x7f" "ELF\n2 2\n", 13)}, {"b", "3 3\n"}},
                {"@a", "@b"},
                "",
                "Warning:  `@a' holds binary data, not text: not read\n"},
        Reaches{"NotFiniteSkipped",
                {{"a", "1 1\n1e400 2\n2 2\n"}, {"b", "3 3\n"}},
                {"@a", "@b"},
                "",
                "Warning:  1 points with values that are not finite skipped in `@a'\n"},
        Reaches{"EmptyFileAfterPoints", {{"a", "1 1\n"}, {"b", ""}}, {"@a", "@b"}, "", ""},
        Reaches{"LogPositive", {{"a", "1 10\n100 1000\n"}}, {"-lnx", "-lny", "@a"}, "", ""},
        // Points that a logarithmic axis cannot show are left out, counted
        // per file.
        Reaches{"LogLeavesOutWhatItCannotShow",
                {{"a", "5 5\n0 0\n"}, {"b", "1 1\n-1 5\n2 -2\n3 3\n"}},
                {"-lnx", "-lny", "@a", "@b"},
                "",
                "Warning:  1 points that a logarithmic axis cannot show left out in `@a'\n"
                "Warning:  2 points that a logarithmic axis cannot show left out in `@b'\n"},
        Reaches{"LogXFromStdin",
                {},
                {"-lnx"},
                "2 2\n-1 5\n",
                "Warning:  1 points that a logarithmic axis cannot show left out in `standard input'\n"},
        Reaches{"DisplayOptionSkipped", {{"a", "1 1\n2 2\n"}}, {"@a", "host:0"}, "", ""}),
    [](const testing::TestParamInfo<Reaches>& i) { return i.param.name; });

// -------------------------------------------------------- parameter dump

std::string dump_line(const std::string& name, const std::string& type,
                      const std::string& text) {
  return name + " (" + type + ") = " + text + "\n";
}

// Standard error without the line that -db writes for each redraw.
std::string without_redraw_lines(const std::string& err) {
  std::string rest;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(at, 8, "redraw: ") != 0) rest += err.substr(at, end - at);
    at = end;
  }
  return rest;
}

TEST(StartupDump, LayersOverrideInOrderDefaultResourceFileOption) {
  vt::XServer srv;
  ASSERT_TRUE(vt::merge_resources(srv,
                                  "vorlin.BorderSize: 7\n"
                                  "vorlin.GridSize: 2\n"
                                  "vorlin.LineWidth: 4\n"
                                  "vorlin*Markers: on\n"
                                  "vorlin.TitleText: From resources\n"));
  vt::TempDir dir;
  std::string data = dir.write("d",
                               "GridSize: 6\n"
                               "LineWidth: 5\n"
                               "TitleText: From the file\n"
                               "XUnitText: FileX\n"
                               "1 2\n3 4\n");
  bool saw = false;
  vt::RunResult r = vt::run_until_window(srv, {"-db", "-lw", "9", "-x", "OptX", data}, {}, &saw);
  EXPECT_TRUE(saw);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(without_redraw_lines(r.err), "");
  for (const std::string& line : {
           dump_line("ZeroWidth", "INT", "0"),                 // default
           dump_line("BorderSize", "INT", "7"),                // resource
           dump_line("Markers", "BOOL", "on"),                 // resource, wildcard
           dump_line("GridSize", "INT", "6"),                  // file over resource
           dump_line("LineWidth", "INT", "9"),                 // option over all
           dump_line("TitleText", "STR", "From the file"),     // no resource for titles
           dump_line("XUnitText", "STR", "OptX"),              // option over file
           dump_line("Debug", "BOOL", "on"),
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing " << line << r.out;
}

TEST(StartupDump, ReverseVideoResetsColourTexts) {
  vt::XServer srv;   // 24 bits: the colour defaults
  bool saw = false;
  vt::RunResult r = vt::run_until_window(srv, {"-db", "-rv", "-bd", "#101010"}, {.input = "1 1\n"},
                                         &saw);
  EXPECT_TRUE(saw);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(without_redraw_lines(r.err), "");
  for (const std::string& line : {
           dump_line("ReverseVideo", "BOOL", "on"),
           dump_line("Foreground", "PIXEL", "white"),   // black
           dump_line("Background", "PIXEL", "black"),   // #ccc
           dump_line("ZeroColor", "PIXEL", "black"),    // white
           dump_line("Border", "PIXEL", "white"),       // dark grey from the option
           // On a colour display the data keep their colours.
           dump_line("0.Color", "PIXEL", "red"),
           dump_line("2.Color", "PIXEL", "blue"),
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing " << line << r.out;
}

TEST(StartupDump, ReverseVideoFromResourceAndOptionAgree) {
  vt::XServer srv;
  ASSERT_TRUE(vt::merge_resources(srv, "vorlin.ReverseVideo: yes\n"));
  bool saw = false;
  vt::RunResult r = vt::run_until_window(srv, {"-db"}, {.input = "1 1\n"}, &saw);
  EXPECT_TRUE(saw);
  EXPECT_NE(r.out.find(dump_line("Foreground", "PIXEL", "white")), std::string::npos) << r.out;
}

TEST(StartupDump, NoDumpWithoutDebug) {
  vt::XServer srv;
  vt::RunResult r = vt::run_until_window(srv, {}, {.input = "1 1\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

// ------------------------------------------ start-up inside this process

struct BoxCase {
  std::string name;
  std::string data;
  std::vector<std::string> args;
  double llx, lly, urx, ury;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class StartupBox : public testing::TestWithParam<BoxCase> {};

TEST_P(StartupBox, BoundingBoxHandedToTheFirstWindow) {
  const BoxCase& c = GetParam();
  vt::XServer srv;
  vt::TempDir dir;
  std::vector<std::string> args = c.args;
  args.push_back(dir.write("d", c.data));
  ASSERT_EQ(vt::run_main_until_window(srv, "vorlin-inproc", args), 0);
  EXPECT_EQ(plot_windows.count, 0);
  EXPECT_DOUBLE_EQ(llx, c.llx);
  EXPECT_DOUBLE_EQ(lly, c.lly);
  EXPECT_DOUBLE_EQ(urx, c.urx);
  EXPECT_DOUBLE_EQ(ury, c.ury);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupBox,
    testing::Values(
        BoxCase{"Plain", "0 1\n10 2\n\n-3 7\n", {}, -3, 1, 10, 7},
        // The default width of -1 leaves x alone (a negative width would
        // hide the outer bars); base 0 is below all y values.
        BoxCase{"BarDefaults", "0 1\n10 2\n", {"-bar"}, 0, 0, 10, 2},
        BoxCase{"BarNegativeWidth", "0 1\n10 2\n", {"-bar", "-brw", "-3"}, 0, 0, 10, 2},
        BoxCase{"BarWideHighBase", "0 1\n10 2\n", {"-bar", "-brw", "2", "-brb", "5"}, -2, 1, 12,
                5},
        BoxCase{"BarBaseInside", "0 1\n10 3\n", {"-bar", "-brw", "0.5", "-brb", "2"}, -0.5, 1,
                10.5, 3},
        BoxCase{"BarFromDataFile", "BarGraph: on\nBarWidth: 1\n0 1\n10 2\n", {}, -1, 0, 11, 2},
        BoxCase{"Logarithmic", "10 100\n1000 0.1\n", {"-lnx", "-lny"}, 1, -1, 3, 2},
        BoxCase{"LogXOnly", "10 -5\n100 5\n", {"-lnx"}, 1, -5, 2, 5},
        // Points that are not finite are not part of the box.
        BoxCase{"NotFiniteLeftOut", "1 1\ninf 5\n2 -inf\nnan 0\n3 2\n", {}, 1, 1, 3, 2}),
    [](const testing::TestParamInfo<BoxCase>& i) { return i.param.name; });

TEST(StartupInProcess, LogTransformIsAppliedInPlaceOnce) {
  vt::XServer srv;
  vt::TempDir dir;
  std::string d = dir.write("d", "10 100\n1000 1\nmove 0.01 10\n");
  ASSERT_EQ(vt::run_main_until_window(srv, "vorlin-inproc", {"-lnx", "-lny", d}), 0);
  PointRun* run = PlotData[0].runs;
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->count, 2);
  EXPECT_DOUBLE_EQ(run->x[0], 1);
  EXPECT_DOUBLE_EQ(run->y[0], 2);
  EXPECT_DOUBLE_EQ(run->x[1], 3);
  EXPECT_DOUBLE_EQ(run->y[1], 0);
  ASSERT_NE(run->next, nullptr);
  EXPECT_DOUBLE_EQ(run->next->x[0], -2);
  EXPECT_DOUBLE_EQ(run->next->y[0], 1);
}

TEST(StartupInProcess, SegmentBufferCoversTheLongestRunOfAllFiles) {
  vt::XServer srv;
  vt::TempDir dir;
  std::string a = dir.write("a", "1 1\n2 2\n3 3\n4 4\n5 5\n");
  std::string b = dir.write("b", "1 1\n2 2\n");
  ASSERT_EQ(vt::run_main_until_window(srv, "vorlin-inproc", {a, b}), 0);
  EXPECT_EQ(segment_space.size, 5u);
  ASSERT_NE(segment_space.data, nullptr);
  // The whole buffer is usable.
  segment_space.data[segment_space.size - 1] = Segment{1, 2, 3, 4};
}

TEST(StartupInProcess, AnEmptySetTakesTheNameOfTheFileThatFillsIt) {
  vt::XServer srv;
  vt::TempDir dir;
  std::string a = dir.write("a", "0 0\n1 1\n\n");
  std::string b = dir.write("b", "0 1\n1 0\n");
  ASSERT_EQ(vt::run_main_until_window(srv, "vorlin-inproc", {a, b}), 0);
  EXPECT_EQ(std::string(PlotData[0].name), a);
  EXPECT_EQ(std::string(PlotData[1].name), b);
  ASSERT_NE(PlotData[1].runs, nullptr);
  EXPECT_EQ(PlotData[1].runs->y[0], 1);
}

TEST(StartupInProcess, CarriageReturnsEndLinesWrittenOnOtherSystems) {
  vt::XServer srv;
  vt::TempDir dir;
  std::string a = dir.write("a", "TitleText: x\r\n\"Measured\"\r\n1 1\r\n2 2\r\n");
  ASSERT_EQ(vt::run_main_until_window(srv, "vorlin-inproc", {a}), 0);
  EXPECT_STREQ(param_str("TitleText"), "x");
  EXPECT_STREQ(PlotData[0].name, "Measured");
  ASSERT_NE(PlotData[0].runs, nullptr);
  EXPECT_EQ(PlotData[0].runs->count, 2);
}

TEST(StartupInProcess, SetNameOptionOverridesNamesFromTheFiles) {
  vt::XServer srv;
  vt::TempDir dir;
  std::string a = dir.write("a", "1 1\n\n\"Named in file\"\n2 2\n\n3 3\n");
  ASSERT_EQ(vt::run_main_until_window(srv, "vorlin-inproc", {"-1", "Measured", a}), 0);
  EXPECT_EQ(std::string(PlotData[0].name), a);
  EXPECT_STREQ(PlotData[1].name, "Measured");
  EXPECT_EQ(std::string(PlotData[2].name), a);
  EXPECT_STREQ(program_name(), "vorlin-inproc");
}

// ----------------------------------------- routines used only at start-up

TEST(Traverse, WithoutFlagsOnlyComputesTheBox) {
  double xs[] = {3, -1, 4}, ys[] = {1, 5, -9};
  PointRun run{3, 3, xs, ys, nullptr};
  PlotData[5].runs = &run;
  llx = lly = kInf;
  urx = ury = -kInf;
  Traverse(0);
  EXPECT_EQ(llx, -1);
  EXPECT_EQ(urx, 4);
  EXPECT_EQ(lly, -9);
  EXPECT_EQ(ury, 5);
  EXPECT_EQ(xs[0], 3);
}

// The box is the one a point-by-point pass finds, to the bit: the earlier
// of equal values wins (0 before -0 gives 0, -0 before 0 gives -0), points
// with a coordinate that is not finite are left out, and runs of every
// length, odd and even, count to their last point.
TEST(Traverse, BoxIsThePointByPointBoxToTheBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double pool[] = {0.0, -0.0, 1.5, -2.25, 7.0, kInf, -kInf, nan, 1e308, -1e308, 5e-324};
  for (PlotSet& set : PlotData) set.runs = nullptr;
  std::srand(7);
  for (int trial = 0; trial < 300; trial++) {
    const int n = 1 + std::rand() % 9;
    std::vector<double> xs(n), ys(n);
    for (int i = 0; i < n; i++) {
      xs[i] = pool[std::rand() % 11];
      ys[i] = pool[std::rand() % 11];
    }
    double want[4] = {kInf, -kInf, kInf, -kInf};
    for (int i = 0; i < n; i++) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
      if (xs[i] < want[0]) want[0] = xs[i];
      if (xs[i] > want[1]) want[1] = xs[i];
      if (ys[i] < want[2]) want[2] = ys[i];
      if (ys[i] > want[3]) want[3] = ys[i];
    }
    PointRun run{size_t(n), size_t(n), xs.data(), ys.data(), nullptr};
    PlotData[9].runs = &run;
    llx = lly = kInf;
    urx = ury = -kInf;
    Traverse(0);
    PlotData[9].runs = nullptr;
    const double got[4] = {llx, urx, lly, ury};
    for (int k = 0; k < 4; k++)
      ASSERT_EQ(std::memcmp(&got[k], &want[k], sizeof(double)), 0)
          << "trial " << trial << " bound " << k << ": " << got[k] << " against " << want[k];
  }
}

TEST(Traverse, VisitsEveryRunOfEverySet) {
  double x0[] = {10}, y0[] = {10};
  double x1[] = {1000}, y1[] = {0.001};
  double x2[] = {0.1}, y2[] = {100000};
  PointRun r2{1, 1, x2, y2, nullptr};
  PointRun r1{1, 1, x1, y1, &r2};
  PointRun r0{1, 1, x0, y0, nullptr};
  PlotData[0].runs = &r0;
  PlotData[63].runs = &r1;
  llx = lly = kInf;
  urx = ury = -kInf;
  Traverse(3);
  EXPECT_DOUBLE_EQ(llx, -1);
  EXPECT_DOUBLE_EQ(urx, 3);
  EXPECT_DOUBLE_EQ(lly, -3);
  EXPECT_DOUBLE_EQ(ury, 5);
  EXPECT_DOUBLE_EQ(y1[0], -3);
}

TEST(Traverse, PointsALogAxisCannotShowAreLeftOutAndCutTheRun) {
  double xs[] = {-3, 1, 10, -1, 100, 1000, 0, 10000}, ys[] = {1, 1, 10, 1, 1, 0, 1, 1};
  double bx[] = {-1, 0}, by[] = {5, 5};
  PointRun bad{2, 2, bx, by, nullptr};
  PointRun run{8, 8, xs, ys, &bad};
  PlotData[0].runs = &run;
  llx = lly = kInf;
  urx = ury = -kInf;
  testing::internal::CaptureStderr();
  Traverse(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning:  6 points that a logarithmic axis cannot show left out in `standard input'\n");
  std::string runs;
  for (PointRun* r = PlotData[0].runs; r; r = r->next) {
    runs += "[";
    for (size_t i = 0; i < r->count; i++) runs += std::to_string(int(r->x[i])) + "," + std::to_string(int(r->y[i])) + " ";
    runs += "]";
  }
  // The run that has no point left is gone from the list.
  EXPECT_EQ(runs, "[0,0 1,1 ][2,0 ][4,0 ]");
  EXPECT_DOUBLE_EQ(llx, 0);
  EXPECT_DOUBLE_EQ(urx, 4);
  EXPECT_DOUBLE_EQ(ury, 1);
  // The stretches after the first are runs of their own on the heap.
  for (PointRun* r = run.next; r;) {
    PointRun* next = r->next;
    std::free(r->x);
    std::free(r->y);
    std::free(r);
    r = next;
  }
  PlotData[0].runs = nullptr;
}

TEST(Traverse, NonPositiveValuesEndTheRun) {
  double xs[] = {-1}, ys[] = {0};
  PointRun run{1, 1, xs, ys, nullptr};
  PlotData[0].runs = &run;
  EXPECT_EXIT(Traverse(3), testing::ExitedWithCode(1), "^Cannot plot non-positive Y values\n");
  EXPECT_EXIT(Traverse(1), testing::ExitedWithCode(1), "^Cannot plot non-positive X values\n");
}

class StartupParams : public testing::Test {
 protected:
  void SetUp() override {
    disp = srv.open();
    InitSets();
  }
  vt::XServer srv;
};

TEST_F(StartupParams, ReversePixPicksBlackForBrightAndWhiteForDark) {
  struct {
    const char* colour;
    unsigned short red;   // red component after the swap
  } cases[] = {// 0x7474 is below the limit of 29999 in every component, 0x7575 above.
               {"#747474", 0xffff}, {"#000075", 0},    {"#007500", 0},
               {"#750000", 0},      {"black", 0xffff}, {"white", 0}};
  for (const auto& c : cases) {
    param_set("Foreground", PARAM_PIXEL, c.colour);
    ReversePix("Foreground");
    EXPECT_EQ(param_color("Foreground").red, c.red) << c.colour;
    ParamValue v;
    ASSERT_NE(param_get("Foreground", &v), nullptr);
    EXPECT_EQ(v.type, PARAM_PIXEL);
  }
}

TEST_F(StartupParams, ReversePixOfAnUnknownNameReportsAndGoesOn) {
  testing::internal::CaptureStderr();
  ReversePix("NoSuchColour");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot reverse color `NoSuchColour'\n");
}

TEST_F(StartupParams, ReverseItKeepsTheDataColoursOnAColourDisplay) {
  ReverseIt();
  EXPECT_EQ(param_color("Foreground").red, 0xffff);
  EXPECT_EQ(param_color("Border").red, 0xffff);
  EXPECT_EQ(param_color("ZeroColor").red, 0);
  EXPECT_EQ(param_color("Background").red, 0);
  EXPECT_EQ(param_color("0.Color").red, 0xffff);   // red
  EXPECT_EQ(param_color("0.Color").green, 0);
  EXPECT_EQ(param_color("2.Color").blue, 0xffff);   // blue
  EXPECT_EQ(param_color("2.Color").red, 0);
}

TEST_F(StartupParams, ReverseItSwapsAllTwelveColoursOnAMonochromeDisplay) {
  // No virtual server offers a depth of 3 or less: the depth that start-up
  // found is what counts.
  screen_look.depth = 1;
  ReverseIt();
  EXPECT_EQ(param_color("Foreground").red, 0xffff);
  EXPECT_EQ(param_color("Background").red, 0);
  for (int n = 0; n < 8; n++) {
    std::string name = std::to_string(n) + ".Color";
    XColor c = param_color(name.c_str());
    // All default set colours are bright in some component.
    EXPECT_EQ(c.red | c.green | c.blue, 0) << name;
  }
}

TEST(XErrHandler, ReportsTheErrorAndRequestThenAborts) {
  vt::XServer srv;
  std::string name = srv.name();
  EXPECT_DEATH(
      {
        Display* d = XOpenDisplay(name.c_str());
        XSetErrorHandler(XErrHandler);
        XFreePixmap(d, 0x1234);
        XSync(d, False);
      },
      // The middle line's wording comes from Xlib's error database.
      "^X Error: BadPixmap \\(invalid Pixmap parameter\\)\n[^\n]*[^0-9]54 \\(X_FreePixmap\\)\n$");
}

// Focus and property requests that meet a window gone or unmapped meanwhile
// are races every client survives; the same requests with other faults,
// and every other error, still end the program with the report.
TEST(XErrHandler, IgnoresOnlyTheRacesOfVanishedWindows) {
  vt::XServer srv;
  std::string name = srv.name();
  auto unmapped = [](Display* d) {
    return XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  };
  auto gone = [&](Display* d) {
    Window w = unmapped(d);
    XDestroyWindow(d, w);
    return w;
  };
  const struct {
    const char* what;
    std::function<void(Display*)> request;
    const char* report;   // empty: survived without a word
  } cases[] = {
      {"focus on an unmapped window",
       [&](Display* d) { XSetInputFocus(d, unmapped(d), RevertToParent, CurrentTime); }, ""},
      {"focus on a destroyed window",
       [&](Display* d) { XSetInputFocus(d, gone(d), RevertToParent, CurrentTime); }, ""},
      {"property on a destroyed window",
       [&](Display* d) {
         XChangeProperty(d, gone(d), XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>("x"), 1);
       },
       ""},
      {"focus with a bad revert mode",
       [&](Display* d) { XSetInputFocus(d, DefaultRootWindow(d), 77, CurrentTime); },
       "^X Error: BadValue [^\n]*\n[^\n]*[^0-9]42 \\(X_SetInputFocus\\)\n$"},
      {"property of an atom that does not exist",
       [&](Display* d) {
         XChangeProperty(d, DefaultRootWindow(d), XA_WM_NAME, 0x7fffffff, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>("x"), 1);
       },
       "^X Error: BadAtom [^\n]*\n[^\n]*[^0-9]18 \\(X_ChangeProperty\\)\n$"},
      {"mapping a destroyed window",
       [&](Display* d) { XMapWindow(d, gone(d)); },
       "^X Error: BadWindow [^\n]*\n[^\n]*[^0-9]8 \\(X_MapWindow\\)\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [&] {
      Display* d = XOpenDisplay(name.c_str());
      XSetErrorHandler(XErrHandler);
      c.request(d);
      XSync(d, False);
      std::exit(0);
    };
    if (*c.report)
      EXPECT_DEATH(run(), c.report);
    else
      EXPECT_EXIT(run(), testing::ExitedWithCode(0), "^$");
  }
}

// --------------------------------------------------------------- event loop

// The program on a private server with its first window up.
class EventLoop : public testing::Test {
 protected:
  void start(const std::vector<std::string>& args) {
    child = std::make_unique<vt::Child>(args, vt::RunOptions{.display = srv.name()});
    d = srv.open();
    // Window searches may meet a window that is being destroyed.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    win = vt::wait_for_window(d, kBin);
    ASSERT_NE(win, 0u) << child->err_so_far();
    ASSERT_TRUE(vt::sync_program(d, win)) << child->err_so_far();
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
  }
  void send(XEvent& ev) {
    XSendEvent(d, win, False, NoEventMask, &ev);
    XSync(d, False);
  }
  void send_delete() { vt::send_wm_delete(d, win); }
  void control(const char* key) {
    vt::move_pointer(d, win, 300, 300);
    vt::type_key(d, key, true);
  }

  vt::XServer srv;
  std::unique_ptr<vt::Child> child;
  Display* d = nullptr;
  Window win = 0;
  vt::TempDir dir;
};

TEST_F(EventLoop, ControlDClosesTheLastWindowAndEndsNormally) {
  start({dir.write("a", "1 1\n2 2\n")});
  control("d");
  vt::RunResult r = child->wait(10);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(EventLoop, WindowManagerCloseActsLikeControlD) {
  start({dir.write("a", "1 1\n2 2\n")});
  send_delete();
  vt::RunResult r = child->wait(10);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(EventLoop, ControlCEndsWhateverWindowsAreOpen) {
  start({"-m", dir.write("a", "1 1\n2 2\n3 5\n")});
  ASSERT_TRUE(vt::drag(d, win, 200, 200, 400, 350));
  ASSERT_TRUE(vt::wait_for_window_count(d, kBin, 2, 10)) << child->err_so_far();
  control("c");
  vt::RunResult r = child->wait(10);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(EventLoop, ClosingOneOfTwoWindowsKeepsRunning) {
  start({dir.write("a", "1 1\n2 2\n3 5\n")});
  ASSERT_TRUE(vt::drag(d, win, 200, 200, 400, 350));
  ASSERT_TRUE(vt::wait_for_window_count(d, kBin, 2, 10));
  send_delete();
  ASSERT_TRUE(vt::wait_for_window_count(d, kBin, 1, 10));
  std::vector<Window> left = vt::find_windows(d, kBin);
  ASSERT_EQ(left.size(), 1u);
  win = left[0];
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_TRUE(child->running());
  control("c");
  EXPECT_EQ(child->wait(10).status, 0);
}

TEST_F(EventLoop, UnexpectedEventTypesAreReportedAndIgnored) {
  start({dir.write("a", "1 1\n2 2\n")});
  XEvent ev{};
  ev.xconfigure.type = ConfigureNotify;
  ev.xconfigure.event = win;
  ev.xconfigure.window = win;
  send(ev);
  // A client message that is not a close request is silently ignored.
  XEvent other{};
  other.xclient.type = ClientMessage;
  other.xclient.window = win;
  other.xclient.message_type = XInternAtom(d, "VORLIN_TEST", False);
  other.xclient.format = 32;
  send(other);
  // Motion left over from a zoom drag's grab is silently dropped.
  XEvent motion{};
  motion.xmotion.type = MotionNotify;
  motion.xmotion.window = win;
  send(motion);
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_TRUE(child->running());
  control("c");
  vt::RunResult r = child->wait(10);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Unknown event type: 16\n");
}

TEST_F(EventLoop, KeyboardMappingChangesAreFollowedSilently) {
  start({dir.write("a", "1 1\n2 2\n")});
  // Give an unused keycode the symbol c: only a program that refreshes its
  // keyboard mapping on MappingNotify reads control-C from it.
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(d, &lo, &hi);
  KeySym* map = XGetKeyboardMapping(d, lo, hi - lo + 1, &per);
  int spare = 0;
  for (int k = hi; k >= lo && !spare; k--) {
    bool empty = true;
    for (int i = 0; i < per; i++) empty = empty && map[(k - lo) * per + i] == NoSymbol;
    if (empty) spare = k;
  }
  XFree(map);
  ASSERT_NE(spare, 0);
  std::vector<KeySym> syms(per, NoSymbol);
  syms[0] = XK_c;
  XChangeKeyboardMapping(d, spare, per, syms.data(), 1);
  XSync(d, False);
  // The program has had the mapping change once it has caught up.
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_TRUE(child->running());
  vt::move_pointer(d, win, 300, 300);
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(d, spare, True, CurrentTime);
  XTestFakeKeyEvent(d, spare, False, CurrentTime);
  XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
  XSync(d, False);
  vt::RunResult r = child->wait(10);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace

// Memory that runs out outside the reader: one line, status 1, no abort.
TEST(OutOfMemory, OneLineAndStatus1) {
  EXPECT_EXIT(out_of_memory(), testing::ExitedWithCode(1), "^vorlin: out of memory\n$");
}
