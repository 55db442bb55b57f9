// The command line: error reports of the real program, and what pass 1
// stores in the parameter table.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/settings.h"
#include "app/vorlin.h"
#include "input/reader.h"
#include "params/params.h"

namespace {

// What every command-line error ends with: one line, not the whole usage.
const std::string kHint = "vorlin -h for the options\n";

// Readable test names and parameter prints: the arguments, joined.
std::string joined(const std::vector<std::string>& args) {
  // Words are joined by single blanks, so {"-3x", "name"} becomes "-3x name". The blank depends on
  // the text so far being non-empty, not on the position.
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  // The cut at 40 bytes keeps test names short. Two long command lines may come out the same,
  // which is why case_name puts the index first.
  return s.size() > 40 ? s.substr(0, 40) : s;
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized case, and
// each name must be unique within its suite. The index makes it unique and other characters turn
// into underscores: index 2 with {"-t"} gives "2__t". T can be any struct with an args member.
template <class T>
std::string case_name(const testing::TestParamInfo<T>& info) {
  std::string name = std::to_string(info.index) + "_";
  // isalnum is undefined for negative values, hence the cast before a plain char is passed.
  for (char c : joined(info.param.args)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// One command line that has to be refused. The test builds the expected report from arg and msg,
// so msg holds neither the "Error: " prefix nor a newline.
struct BadLine {
  std::vector<std::string> args;
  std::string arg;   // the argument named in the report
  std::string msg;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadLine& c, std::ostream* os) { *os << joined(c.args); }

// A file name that does not exist: if it were opened before the error was
// found, a warning would show up in the report.
const char* kMissing = "/nonexistent/vorlin-data";

// Holds no state; it only ties the three tables of bad lines below to one test body.
class CommandLineErrors : public testing::TestWithParam<BadLine> {};

// Runs the program itself, so exit status and both output streams are checked as a user would see
// them. For {"-x"} the whole of stderr must be "Error: -x: missing axis name" and then the hint
// line.
TEST_P(CommandLineErrors, ReportInOneLineAndStatus1BeforeReadingData) {
  const BadLine& c = GetParam();
  vt::RunResult r = vt::run_vorlin(c.args);
  // The other checks say nothing useful about a run that had to be stopped, so the test ends here
  // in that case.
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  // Equality, not a search: a single extra line, such as a warning about opening kMissing, makes
  // the case fail.
  EXPECT_EQ(r.err, "Error: " + c.arg + ": " + c.msg + "\n" + kHint);
  EXPECT_EQ(r.out, "");
}

// In each line the option is the last word, so there is nothing left for it to take. The "-3" case
// names a data file first, which shows that the file is not opened before the later error is
// found.
INSTANTIATE_TEST_SUITE_P(
    MissingArguments, CommandLineErrors,
    testing::Values(BadLine{{"-x"}, "-x", "missing axis name"},
                    BadLine{{"-y"}, "-y", "missing axis name"},
                    BadLine{{"-t"}, "-t", "missing plot title"},
                    BadLine{{"-fg"}, "-fg", "missing color name"},
                    BadLine{{"-bg"}, "-bg", "missing color name"},
                    BadLine{{"-bd"}, "-bd", "missing color name"},
                    BadLine{{"-bw"}, "-bw", "missing border size"},
                    BadLine{{"-zg"}, "-zg", "missing color name"},
                    BadLine{{"-zw"}, "-zw", "missing width"},
                    BadLine{{"-tf"}, "-tf", "missing font name"},
                    BadLine{{"-lf"}, "-lf", "missing font name"},
                    BadLine{{"-lx"}, "-lx", "missing coordinate(s)"},
                    BadLine{{"-ly"}, "-ly", "missing coordinate(s)"},
                    BadLine{{"-lw"}, "-lw", "missing line width"},
                    BadLine{{"-brw"}, "-brw", "missing width"},
                    BadLine{{"-brb"}, "-brb", "missing base"},
                    BadLine{{"-gw"}, "-gw", "missing grid size"},
                    BadLine{{"-gs"}, "-gs", "missing grid style"},
                    BadLine{{kMissing, "-3"}, "-3", "missing set name"},
                    BadLine{{"-u"}, "-u", "missing columns"},
                    BadLine{{"-sep"}, "-sep", "missing separator"},
                    BadLine{{"-T"}, "-T", "missing output format"},
                    BadLine{{"-timefmt"}, "-timefmt", "missing time format"}),
    case_name<BadLine>);

// The kind of number depends on the option, not on the text: 1e309 is "not a whole number" for -gw
// but "not a finite number" for -brw. Limits are split at the first comma, so "1,2,3" gives 1 and
// the bad rest "2,3", while ",2" gives an empty low limit. "5" and "1;2" have no comma and fail
// earlier, with the message about coordinates.
INSTANTIATE_TEST_SUITE_P(
    Malformed, CommandLineErrors,
    testing::Values(
        BadLine{{"-foo", kMissing}, "-foo", "unknown option"},
        BadLine{{kMissing, "-foo"}, "-foo", "unknown option"},
        // Options are case-sensitive.
        BadLine{{"-BAR"}, "-BAR", "unknown option"},
        BadLine{{"-Db"}, "-Db", "unknown option"},
        // A set number is the whole argument.
        BadLine{{"-3x", "name", kMissing}, "-3x", "unknown option"},
        BadLine{{"-1e5", "name", kMissing}, "-1e5", "unknown option"},
        BadLine{{"-lx", "5", kMissing}, "-lx", "limit coordinates not specified right"},
        BadLine{{kMissing, "-ly", "1;2"}, "-ly", "limit coordinates not specified right"},
        // Numbers are read whole and must be finite: cut short or infinite,
        // they would draw something else than asked, or nothing.
        BadLine{{"-bar", "-brw", "inf", kMissing}, "-brw", "`inf' is not a finite number"},
        BadLine{{"-brb", "nan", kMissing}, "-brb", "`nan' is not a finite number"},
        BadLine{{"-lx", "0,inf", kMissing}, "-lx", "`inf' is not a finite number"},
        BadLine{{"-ly", "-inf,inf", kMissing}, "-ly", "`-inf' is not a finite number"},
        BadLine{{"-lw", "3x", kMissing}, "-lw", "`3x' is not a whole number"},
        BadLine{{"-zw", "0x10", kMissing}, "-zw", "`0x10' is not a whole number"},
        BadLine{{"-gw", "1e309", kMissing}, "-gw", "`1e309' is not a whole number"},
        BadLine{{"-bw", "99999999999", kMissing}, "-bw", "`99999999999' is too large"},
        BadLine{{"-bw", "abc", kMissing}, "-bw", "`abc' is not a whole number"},
        BadLine{{"-lx", "1,2,3", kMissing}, "-lx", "`2,3' is not a number"},
        BadLine{{"-lx", ",2", kMissing}, "-lx", "`' is not a number"},
        BadLine{{"-brw", "1e309", kMissing}, "-brw", "`1e309' is not a finite number"},
        // The option argument is taken whatever it looks like, so the
        // report is about what follows it.
        BadLine{{"-t", "-x", "-zz"}, "-zz", "unknown option"},
        // How the files are read is checked before any is opened.
        BadLine{{"-timefmt", "%d.%m.%Y %Q", kMissing},
                "-timefmt",
                "bad time format `%d.%m.%Y %Q' (unknown conversion %Q)"},
        BadLine{{"-T", "jpeg", kMissing},
                "-T",
                "unknown output format `jpeg' (known: ps eps hpgl pdf svg png)"},
        BadLine{{"-u", "1:", kMissing}, "-u", "bad columns `1:' (empty column)"},
        BadLine{{"-u", "1:2,,3", kMissing}, "-u", "bad columns `1:2,,3' (empty column)"},
        BadLine{{"-u", "1:5-2", kMissing}, "-u", "bad columns `1:5-2' (range 5-2 runs backwards)"},
        BadLine{{"-u", "1:0", kMissing},
                "-u",
                "bad columns `1:0' (column 0 (the point's index) is for x only)"},
        BadLine{{"-u", "1:1-99", kMissing},
                "-u",
                "bad columns `1:1-99' (range 1-99 makes more than 64 sets)"},
        BadLine{{"-sep", "::", kMissing},
                "-sep",
                "unknown separator `::' (use , ; tab space or one other character)"}),
    case_name<BadLine>);

// The file table and the set table have fixed sizes.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, CommandLineErrors,
    testing::Values(BadLine{{"-64", "name", kMissing}, "-64", "set number must be 0 to 63"},
                    BadLine{{"--3", "name"}, "--3", "set number must be 0 to 63"},
                    BadLine{{"-99999999999999999999", "name"}, "-99999999999999999999",
                            "set number must be 0 to 63"},
                    BadLine{{"-1000", "name"}, "-1000", "set number must be 0 to 63"}),
    case_name<BadLine>);

// The words of a text, split at blanks and the punctuation of a synopsis.
std::vector<std::string> words_of(const std::string& text) {
  // "[-x axis]" gives "-x" and "axis". Characters outside the separator list, such as the colon or
  // the angle brackets, stay inside their word, so "-<digit>" comes through whole.
  std::vector<std::string> words;
  std::string w;
  // The added blank ends the last word; without it a text that stops in the middle of a word would
  // lose that word.
  for (char c : text + " ") {
    // strchr also finds the terminating null of its list, so a null byte in the text would
    // separate words too.
    if (std::strchr(" []()|,\n\"", c)) {
      // Separators in a row, as in "] [", leave w empty and must not produce empty words.
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  return words;
}

// The roff of the manual page's synopsis as plain text.
std::string plain_roff(std::string s) {
  // Each of these font codes is three characters long, which is the 3 in erase. Every pass
  // shortens the string, so searching again from the start comes to an end. "\fB\-x\fR" ends up as
  // "-x".
  for (const char* code : {"\\fI", "\\fP", "\\fB", "\\fR"})
    for (size_t at; (at = s.find(code)) != std::string::npos;) s.erase(at, 3);
  // The manual writes the dash of an option as an escaped minus; it has to become a plain dash to
  // match the names from OptionNames.
  for (size_t at; (at = s.find("\\-")) != std::string::npos;) s.replace(at, 2, "-");
  // The unbreakable space becomes a blank, so that words_of separates an option from its argument
  // there.
  for (size_t at; (at = s.find("\\~")) != std::string::npos;) s.replace(at, 2, " ");
  return s;
}

// -h and the manual page tell every option there is.
TEST(CommandLineHelp, UsageAndManualPageListEveryOption) {
  const std::vector<std::string> usage = words_of(UsageText());
  const std::string manual = vt::read_file(std::string(VORLIN_SOURCE_DIR) + "/vorlin.1");
  // Only the part before this heading is searched. An option that is described further down but
  // left out of the synopsis has to fail.
  const size_t synopsis_end = manual.find(".SH DESCRIPTION");
  // With npos the substr below would take the whole manual, and the synopsis check would pass for
  // the wrong reason.
  ASSERT_NE(synopsis_end, std::string::npos);
  const std::vector<std::string> synopsis = words_of(plain_roff(manual.substr(0, synopsis_end)));
  std::vector<std::string> names = OptionNames();
  // These spellings are added by hand to the list from OptionNames. "-<digit>" is looked up
  // literally, as the placeholder for the options that name a set.
  for (const char* other : {"-h", "--help", "--version", "-display", "-<digit>"}) names.emplace_back(other);
  // Compares whole words, so "-b" would not count as listed just because "-bar" is.
  auto has = [](const std::vector<std::string>& words, const std::string& w) {
    return std::find(words.begin(), words.end(), w) != words.end();
  };
  for (const std::string& name : names) {
    // Names the option in any failure, since the loop checks many with the same two lines.
    SCOPED_TRACE(name);
    EXPECT_TRUE(has(usage, name)) << "not in the usage text";
    EXPECT_TRUE(has(synopsis, name)) << "not in the synopsis of vorlin.1";
  }
}

// "-" is standard input, among the files in their order.
TEST(CommandLineFiles, ADashIsStandardInputAmongFiles) {
  vt::TempDir dir;
  // The program runs with this directory as its working directory, so the file can be given by its
  // bare name, and that bare name is what the output must show.
  dir.write("a.dat", "5 50\n6 60\n");
  vt::RunResult r =
      vt::run_vorlin({"-o", "-", "-", "a.dat"}, {.input = "1 10\n2 20\n", .cwd = dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Two sets: standard input's under its default name, then the file's.
  EXPECT_NE(r.out.find("(Set 0)"), std::string::npos);
  // The first "-" in the arguments belongs to -o and sends the output to r.out; the second one is
  // the data file.
  EXPECT_NE(r.out.find("(a.dat)"), std::string::npos);
}

// The names run from f0 to f64, so f64 is the 65th and the one reported. Since all of stderr is
// compared, no warning about f0 may come first: the count is checked before any file is opened.
TEST(CommandLineFiles, MoreThan64FileNamesIsAnError) {
  std::vector<std::string> args;
  for (int i = 0; i < 65; i++) args.push_back("/nonexistent/f" + std::to_string(i));
  vt::RunResult r = vt::run_vorlin(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: /nonexistent/f64: too many data files (at most 64)\n" + kHint);
}

// The boundary on the accepted side. This line passes the argument checks and the run goes on to
// its window, so unlike the error cases it needs an X server.
TEST(CommandLineFiles, Exactly64FileNamesAreAccepted) {
  vt::XServer srv;
  std::vector<std::string> args;
  for (int i = 0; i < 64; i++) args.push_back("/nonexistent/f" + std::to_string(i));
  vt::RunResult r = vt::run_until_window(srv, args);
  // Warnings are expected here because none of the files exist; only an "Error:" would mean that
  // the line was refused.
  EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
  // Every name was kept and tried, in order.
  EXPECT_NE(r.err.find("Warning:  cannot open file `/nonexistent/f0': No such file or directory\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("Warning:  cannot open file `/nonexistent/f63': No such file or directory\n"),
            std::string::npos);
  // The closing quote is part of the search, so each position belongs to exactly that file name.
  EXPECT_LT(r.err.find("`/nonexistent/f0'"), r.err.find("`/nonexistent/f63'"));
}

// ParseArgs inside the test process, against a parameter table built on a
// private server.
class ParseArgsTest : public testing::Test {
 protected:
  // Runs before each test, so settings and set names left by an earlier test do not show up. disp
  // is a global of the program, not a member of the fixture.
  void SetUp() override {
    disp = srv.open();
    InitSets();
  }

  // Keeps the strings alive: ParseArgs stores pointers to them.
  char** argv_of(const std::vector<std::string>& args) {
    // Element 0 is the program name, as in main, so the first real argument is argv[1]. A second
    // call replaces the strings, and pointers from the first call must not be used after it.
    store.assign(1, "vorlin");
    store.insert(store.end(), args.begin(), args.end());
    ptrs.clear();
    // The pointers are taken only once store is complete, since a growing vector may move its
    // strings.
    for (auto& s : store) ptrs.push_back(s.data());
    // The closing null that C guarantees for argv. It is in ptrs but not in store, which is why
    // argc() counts store.
    ptrs.push_back(nullptr);
    return ptrs.data();
  }
  int argc() const { return static_cast<int>(store.size()); }

  // Returns what param_dump prints in this process, one "Name (TYPE) = text" line for each
  // parameter. The flush comes before the capture ends, so that no text is left behind in the
  // stdio buffer.
  static std::string dump() {
    testing::internal::CaptureStdout();
    param_dump();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  vt::XServer srv;
  std::vector<std::string> store;
  std::vector<char*> ptrs;
};

// A command line and some of the lines it must produce. Parameters that are not listed are not
// checked.
struct Applied {
  std::vector<std::string> args;
  std::vector<std::string> lines;   // dump lines expected after pass 1
};
void PrintTo(const Applied& c, std::ostream* os) { *os << joined(c.args); }

// ParseArgsTest is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ParseArgsApplies : public ParseArgsTest, public testing::WithParamInterface<Applied> {};

// Both passes walk the same argv. Comparing the whole dump around pass 0 catches a change to any
// parameter, not just to those of the case.
TEST_P(ParseArgsApplies, Pass1StoresTextsUnchangedPass0StoresNothing) {
  const Applied& c = GetParam();
  std::string before = dump();
  char** argv = argv_of(c.args);
  ParseArgs(argc(), argv, 0);
  EXPECT_EQ(dump(), before) << "pass 0 must not change any parameter";
  ParseArgs(argc(), argv, 1);
  std::string after = dump();
  // The newline ties the match to the end of the line, so "LineWidth (INT) = 2" is not satisfied
  // by a value of 25. The texts are compared as typed: "-1e-3" must not come back as -0.001.
  for (const auto& line : c.lines)
    EXPECT_NE(after.find(line + "\n"), std::string::npos) << "missing: " << line << "\n"
                                                           << after;
}

// One option can set two parameters: "-lx 1,100" fills XLowLimit with 1 and XHighLimit with 100.
// The geometry is stored without its leading "=". In the case of "-t -x data", XUnitText keeps its
// default X, which proves that -x was used up as the title.
INSTANTIATE_TEST_SUITE_P(
    Options, ParseArgsApplies,
    testing::Values(
        Applied{{"-x", "Time", "-y", "Volts", "-t", "My plot"},
                {"XUnitText (STR) = Time", "YUnitText (STR) = Volts",
                 "TitleText (STR) = My plot"}},
        Applied{{"-fg", "red", "-bg", "blue", "-bd", "green", "-zg", "#123"},
                {"Foreground (PIXEL) = red", "Background (PIXEL) = blue",
                 "Border (PIXEL) = green", "ZeroColor (PIXEL) = #123"}},
        Applied{{"-bw", "1", "-zw", "3", "-lw", "2", "-gw", "4"},
                {"BorderSize (INT) = 1", "ZeroWidth (INT) = 3", "LineWidth (INT) = 2",
                 "GridSize (INT) = 4"}},
        // A negative width is a number; it is reported when it is used.
        Applied{{"-lw", "-5", "-brw", "-1e-3"}, {"LineWidth (INT) = -5", "BarWidth (DBL) = -1e-3"}},
        Applied{{"-tf", "times-24", "-lf", "fixed", "-gs", "1100"},
                {"TitleFont (FONT) = times-24", "LabelFont (FONT) = fixed",
                 "GridStyle (STYLE) = 1100"}},
        Applied{{"-rv", "-tk", "-bb", "-nl", "-lnx", "-lny", "-bar", "-db"},
                {"ReverseVideo (BOOL) = on", "Ticks (BOOL) = on", "BoundBox (BOOL) = on",
                 "NoLines (BOOL) = on", "LogX (BOOL) = on", "LogY (BOOL) = on",
                 "BarGraph (BOOL) = on", "Debug (BOOL) = on"}},
        // Case matters: each letter picks its own marker option.
        Applied{{"-m"}, {"Markers (BOOL) = on", "StyleMarkers (BOOL) = off"}},
        Applied{{"-M"}, {"StyleMarkers (BOOL) = on", "Markers (BOOL) = off"}},
        Applied{{"-p"}, {"PixelMarkers (BOOL) = on", "LargePixels (BOOL) = off"}},
        Applied{{"-P"}, {"LargePixels (BOOL) = on", "PixelMarkers (BOOL) = off"}},
        Applied{{"-brw", "0.5", "-brb", "-2"},
                {"BarWidth (DBL) = 0.5", "BarBase (DBL) = -2"}},
        Applied{{"-lx", "1,100", "-ly", "-5,-1"},
                {"XLowLimit (DBL) = 1", "XHighLimit (DBL) = 100", "YLowLimit (DBL) = -5",
                 "YHighLimit (DBL) = -1"}},
        Applied{{"=600x400+10+10"}, {"Geometry (STR) = 600x400+10+10"}},
        // An option argument may look like an option.
        Applied{{"-t", "-x", "data"}, {"TitleText (STR) = -x", "XUnitText (STR) = X"}},
        // The last of two settings wins.
        Applied{{"-t", "one", "-t", "two"}, {"TitleText (STR) = two"}}),
    case_name<Applied>);

// A command line and the names that pass 0 must keep from it, in order.
struct Files {
  std::vector<std::string> args;
  std::vector<std::string> files;
};
void PrintTo(const Files& c, std::ostream* os) { *os << joined(c.args); }

class ParseArgsFiles : public ParseArgsTest, public testing::WithParamInterface<Files> {};

TEST_P(ParseArgsFiles, Pass0CollectsFileNamesInOrder) {
  const Files& c = GetParam();
  char** argv = argv_of(c.args);
  ParseArgs(argc(), argv, 0);
  // Stops on a wrong count, because the loop indexes the collected names by the expected size.
  ASSERT_EQ(command_line().files.size(), c.files.size());
  for (size_t i = 0; i < c.files.size(); i++) {
    // With a std::string on the left this compares text, not addresses.
    EXPECT_EQ(c.files[i], command_line().files[i]);
  }
  // Pass 1 never adds names.
  ParseArgs(argc(), argv, 1);
  EXPECT_EQ(command_line().files.size(), c.files.size());
}

// Words that belong to an option are not files: the name after a set number, the limits after -lx,
// the server after -display. "host:0" is left out too, having the form of an X display name. A
// trailing -display without a server is accepted here and adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgsFiles,
    testing::Values(Files{{"a", "b", "c"}, {"a", "b", "c"}},
                    Files{{"data", "host:0"}, {"data"}},
                    Files{{"-display", "plainname", "data"}, {"data"}},
                    Files{{"data", "-display"}, {"data"}},
                    Files{{"-t", "-x", "data"}, {"data"}},
                    Files{{"-2", "name", "-lx", "1,2", "f"}, {"f"}},
                    Files{{"=100x100", "-m", "f", "-0", "g", "h"}, {"f", "h"}},
                    Files{{}, {}}),
    case_name<Files>);

TEST_F(ParseArgsTest, InFileNamesPointAtTheArgumentsThemselves) {
  char** argv = argv_of({"-m", "data"});
  ParseArgs(argc(), argv, 0);
  ASSERT_EQ(command_line().files.size(), 1u);
  // Compares addresses, not text. The list only borrows its names, so argv has to outlive it.
  EXPECT_EQ(command_line().files[0], argv[2]);
}

TEST_F(ParseArgsTest, SetNameAppliesInPass1AndOverridesTheDataFileName) {
  vt::TempDir dir;
  // The blank line splits the data: 1 2 and 3 4 go to set 0, and 5 6 goes to set 1.
  std::string path = dir.write("measured.dat", "1 2\n3 4\n\n5 6\n");
  char** argv = argv_of({"-0", "Measured", "-63", "Last", path});
  ParseArgs(argc(), argv, 0);
  // The command line names sets 0 and 63, yet after pass 0 both still have their default names.
  EXPECT_STREQ(PlotData[0].name, "Set 0");
  EXPECT_STREQ(PlotData[63].name, "Set 63");

  ASSERT_EQ(command_line().files.size(), 1u);
  FILE* f = std::fopen(command_line().files[0], "r");
  ASSERT_NE(f, nullptr);
  // Reading is placed between the two passes, because the point is that pass 1 replaces a name the
  // file has already given.
  EXPECT_EQ(ReadData(f, command_line().files[0]), 2);
  std::fclose(f);
  EXPECT_EQ(std::string(PlotData[0].name), path);

  ParseArgs(argc(), argv, 1);
  EXPECT_STREQ(PlotData[0].name, "Measured");
  // The set owns a copy of its name.
  EXPECT_NE(PlotData[0].name, argv[2]);
  // 63 is the highest set number. The set has no data, and its name is stored all the same.
  EXPECT_STREQ(PlotData[63].name, "Last");
  // The set started by the blank line keeps the file's name.
  EXPECT_EQ(std::string(PlotData[1].name), path);
}

}  // namespace
