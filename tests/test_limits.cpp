// The program under the limits a user or a system sets (file size, file
// descriptors), and outputs that would destroy an input: each ends with a
// message and status 1, never a signal, and leaves the files as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/render.h"

namespace {

namespace fs = std::filesystem;

std::string points(int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += std::to_string(i) + " " + std::to_string(static_cast<long>(i) * i % 101) + "\n";
  return text;
}

class Limits : public ::testing::Test {
 protected:
  vt::TempDir tmp;
  std::string data = tmp.write("p.dat", points(2000));
  std::string path(const std::string& name) { return tmp.path() + "/" + name; }
  // The program in a shell that first sets the limits; without a display,
  // and without the descriptors the test runner leaves open, so that a
  // limit on them counts the program's own.
  vt::ShellResult run_limited(const std::string& limits, const std::string& args) {
    const std::string close_inherited =
        "for f in /proc/$$/fd/*; do n=${f##*/}; [ $n -gt 2 ] && eval \"exec $n>&-\"; done; ";
    return vt::run_shell("cd " + vt::sh_quote(tmp.path()) + " && DISPLAY= bash -c " +
                         vt::sh_quote(close_inherited + limits + "; exec " +
                                      vt::sh_quote(VORLIN_BIN) + " " + args));
  }
};

TEST_F(Limits, FileSizeLimitIsAWriteErrorInEveryFormat) {
  for (const char* name : {"x.ps", "x.eps", "x.hpgl", "x.pdf", "x.svg", "x.png"}) {
    SCOPED_TRACE(name);
    const vt::ShellResult r = run_limited("ulimit -f 1", std::string("-o ") + name + " p.dat");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, "Unable to write `" + std::string(name) + "': File too large\n");
    EXPECT_FALSE(fs::exists(path(name)));
  }
  const vt::ShellResult out = run_limited("ulimit -f 1", "-o - p.dat > out.ps");
  EXPECT_EQ(out.status, 1) << out.output;
  EXPECT_EQ(out.output, "Unable to write `-'\n");
}

// Fontconfig is started only for the outputs that draw or measure text
// through it (PostScript measures its fonts' texts, HP-GL/2 has its own):
// with its configuration missing it complains, so its silence shows it
// was never started.
TEST_F(Limits, FontsAreLoadedOnlyForOutputsThatUseThem) {
  for (const char* name : {"x.ps", "x.eps", "x.hpgl", "x.pdf", "x.svg", "x.png"}) {
    SCOPED_TRACE(name);
    const std::string suffix = fs::path(name).extension().string();
    const bool uses = suffix != ".hpgl";
    const vt::ShellResult r =
        run_limited("export FONTCONFIG_FILE=/nonexistent", std::string("-o ") + name + " p.dat");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Fontconfig") != std::string::npos, uses) << r.output;
  }
}

// Under a limit on memory every format ends with a message and status 1
// (or draws, when the limit leaves enough), never with a signal.
TEST_F(Limits, AMemoryLimitEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's shadow memory needs far more address space than any
  // such limit; its own allocator limits run in Batch.HostileInputs.
  GTEST_SKIP() << "an address-space limit cannot apply under a sanitizer";
#endif
  tmp.write("big.dat", points(1000000));
  for (const char* name : {"x.ps", "x.hpgl", "x.pdf", "x.svg", "x.png"}) {
    SCOPED_TRACE(name);
    const vt::ShellResult r = run_limited("ulimit -v 60000", std::string("-o ") + name + " big.dat");
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.output;
    if (r.status == 1) {
      EXPECT_NE(r.output.find("out of memory"), std::string::npos) << r.output;
    }
  }
}

TEST_F(Limits, FewFileDescriptorsAreNamedAsTheCause) {
#if defined(__SANITIZE_ADDRESS__)
  // UndefinedBehaviorSanitizer checks a vtable through a pipe of its own,
  // which it cannot open once the program has used every descriptor: the
  // ThreadSanitizer build runs this case.
  GTEST_SKIP() << "needs file descriptors of its own under AddressSanitizer";
#endif
  // Colours are named in a file, and the PDF's fonts are files.
  const vt::ShellResult r = run_limited("ulimit -n 6", "-fg red -o x.pdf p.dat");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Cannot read the colour names in `"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("': Too many open files\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("PDF output failed: Too many open files\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("out of memory"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(path("x.pdf")));
}

TEST_F(Limits, AnOutputThatIsAnInputIsRefused) {
  const std::string before = vt::read_file(data);
  fs::create_symlink("p.dat", path("link.ps"));
  fs::create_hard_link(data, path("hard.ps"));
  struct Case {
    std::string what, command, message;
  } cases[] = {
      {"the same name", "-o p.dat p.dat", "Error: -o: `p.dat' is one of the inputs"},
      {"among other inputs", "-o p.dat q.dat p.dat", "Error: -o: `p.dat' is one of the inputs"},
      {"a symbolic link to it", "-o link.ps p.dat", "Error: -o: `link.ps' is the input `p.dat'"},
      {"another hard link", "-o hard.ps p.dat", "Error: -o: `hard.ps' is the input `p.dat'"},
      {"standard input", "-o p.dat < p.dat", "Error: -o: `p.dat' is standard input"},
  };
  tmp.write("q.dat", "5 5\n6 6\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const vt::ShellResult r = run_limited("true", c.command);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, c.message + ": the plot would replace it\n");
    EXPECT_TRUE(vt::read_file(data) == before);
    EXPECT_TRUE(fs::is_symlink(path("link.ps")));
  }
}

// Parameter lines of names no setting has are reported like bad lines:
// the first 20 of each input, then how many more.
TEST_F(Limits, UnknownParametersAreReportedTwentyPerInput) {
  auto lines = [](int n, const std::string& name) {
    std::string text;
    for (int i = 0; i < n; i++) text += name + std::to_string(i) + ": 1\n";
    return text;
  };
  auto reports = [](int from, int to, const std::string& name) {
    std::string text;
    for (int i = from; i < to; i++)
      text += "Cannot reset unknown parameter `" + name + std::to_string(i) + "'\n";
    return text;
  };
  tmp.write("many.dat", lines(1000, "foo") + "1 2\n2 3\n");
  tmp.write("few.dat", lines(20, "bar") + "1 2\n");
  tmp.write("table.csv", "a,b\n1,2\n" + lines(21, "baz") + "3,4\n");
  struct Case {
    std::string what, args, input, output;
  } cases[] = {
      {"many in a file", "many.dat", "",
       reports(0, 20, "foo") + "  ... and 980 more unknown parameters in `many.dat'\n"},
      {"twenty, then a second file of its own", "few.dat many.dat", "",
       reports(0, 20, "bar") + reports(0, 20, "foo") +
           "  ... and 980 more unknown parameters in `many.dat'\n"},
      {"in a table on standard input", "", "a,b\n1,2\n" + lines(21, "baz"),
       reports(0, 20, "baz") + "  ... and 1 more unknown parameter in `standard input'\n"},
      {"in a table file", "table.csv", "",
       reports(0, 20, "baz") + "  ... and 1 more unknown parameter in `table.csv'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-o", "x.ps"};
    std::string rest = c.args;
    for (size_t at; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 1)) {
      at = rest.find(' ');
      args.push_back(rest.substr(0, at));
    }
    const vt::RunResult r =
        vt::run_vorlin(args, {.input = c.input, .env = {"DISPLAY="}, .cwd = tmp.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.output);
  }
}

// A set, not the last, of which a logarithmic axis leaves nothing: its
// run leaves the set, and stays with the data to the end (the leak
// checker of the sanitizer build would see it lost).
TEST_F(Limits, ASetALogAxisLeavesNothingOfEndsCleanly) {
  for (const char* format : {"pdf", "ps"}) {
    SCOPED_TRACE(format);
    const vt::RunResult r = vt::run_vorlin({"-lny", "-T", format, "-o", path("x")},
                                           {.input = "1 -1\n\n3 5\n", .env = {"DISPLAY="}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "Warning:  1 points that a logarithmic axis cannot show left out in `standard "
              "input'\n");
  }
}

// Seconds from 1970 that no calendar holds draw a time axis without a
// label: the user is told why.
TEST_F(Limits, TimeValuesOutsideTheCalendarAreReported) {
  struct Case {
    std::string what, data, options, warning;
  } cases[] = {
      {"far future on x", "1e300 1\n2e300 2\n", "-tx",
       "Warning:  the X values (1e+300 to 2e+300) are outside the calendar"},
      {"far past on y", "1 -1e300\n2 0\n", "-ty",
       "Warning:  the Y values (-1e+300 to 0) are outside the calendar"},
      {"inside it", "1e9 1\n2e9 2\n", "-tx -ty", ""},
      {"numbers, not time", "1e300 1\n2e300 2\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tmp.write("t.dat", c.data);
    const vt::ShellResult r = run_limited("true", c.options + " -o t.ps t.dat");
    EXPECT_EQ(r.status, 0) << r.output;
    if (c.warning.empty())
      EXPECT_EQ(r.output, "");
    else
      EXPECT_EQ(r.output.rfind(c.warning + ": a time axis labels seconds from 1970 up to 9e+15 "
                                           "either way\n",
                               0),
                0u)
          << r.output;
  }
}

}  // namespace
