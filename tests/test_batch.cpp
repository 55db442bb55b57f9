// Batch output from the command line: device choice, the same bytes as the
// dialog's hardcopy, standard output, failures, no display, and the
// conventional -h, --help and --version.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/vorlin.h"
#include "dialogs/hardcopy.h"
#include "plot/plot.h"

namespace {

namespace fs = std::filesystem;

// The title holds parentheses and a backslash, the characters that PostScript strings give a
// meaning of their own, so an output that fails to escape them breaks in an interpreter. The
// doubled backslash here is a single one in the data. Two named sets follow, separated by a blank
// line.
const char* const kData =
    "TitleText: Batch (test) \\ run\n"
    "\"rise\"\n0 0\n1 1\n2 4\n3 9\n\n"
    "\"fall\"\n0 9\n1 4\n2 1\n3 0\n";

// Expected beginnings of the outputs. Plain PostScript has its newline right after "%!" where the
// document form goes on with "PS-Adobe", so neither start is a prefix of the other and a test can
// tell the two apart.
const std::string kPs = "%!\n%%EndComments\n";
// The box of 539 by 539 points is met again in InterpretersReadEveryFormat, where the rendered PNG
// must have that size.
const std::string kEps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 539 539\n";
// The octal escape ends after its three digits, so this is the ESC character followed by "%0B",
// then the initialize instruction IN.
const std::string kHpgl = "\033%0B\nIN;\n";

// Googletest makes a new fixture object for each test, so every test has its own folder and
// plot.dat, and names such as a.ps can be reused from test to test.
class Batch : public ::testing::Test {
 protected:
  // Must stay declared before data, whose initializer writes into this folder: members are
  // initialized in the order of their declaration.
  vt::TempDir tmp;
  std::string data = tmp.write("plot.dat", kData);
  std::string path(const std::string& name) { return tmp.path() + "/" + name; }
  // DISPLAY is emptied through env because an empty RunOptions::display means the opposite: the
  // child would keep the display of the test process.
  static vt::RunResult no_display(const std::vector<std::string>& args) {
    return vt::run_vorlin(args, {.env = {"DISPLAY="}});
  }
};

TEST_F(Batch, SuffixOrDeviceChoosesTheFormat) {
  const std::string hpgl_device = tmp.write("hpgl.dat", "Device: HPGL\n0 0\n1 1\n");
  const std::string ps_device = tmp.write("ps.dat", "Device: Postscript\n0 0\n1 1\n");
  struct Case {
    std::string file, input, start;
  } cases[] = {
      {"a.ps", data, kPs},          {"a.eps", data, kEps},       {"A.EPS", data, kEps},
      {"a.hpgl", data, kHpgl},      {"a.hpg", data, kHpgl},      {"a.hgl", data, kHpgl},
      {"a.plt", data, kHpgl},       {"plot", data, kPs},         {"b.out", hpgl_device, kHpgl},
      {"b.hpgl", ps_device, kPs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vt::RunResult r = vt::run_vorlin({"-o", path(c.file), c.input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // that the file begins with c.start. The other tests check prefixes the same way.
    EXPECT_EQ(vt::read_file(path(c.file)).rfind(c.start, 0), 0u);
    fs::remove(path(c.file));
  }
}

TEST_F(Batch, StandardOutputAndNoDisplayGiveTheSameBytes) {
  ASSERT_EQ(vt::run_vorlin({"-o", path("a.ps"), data}).status, 0);
  const std::string file = vt::read_file(path("a.ps"));
  // The counter-check: a run with -m has to give different bytes, which shows that the comparison
  // with the file can fail at all.
  vt::RunResult out = vt::run_vorlin({"-m", "-o", "-", data});
  EXPECT_EQ(out.status, 0);
  vt::RunResult plain = vt::run_vorlin({"-o", "-", data});
  // Compared inside EXPECT_TRUE, not with EXPECT_EQ, which would print both plots in full on a
  // mismatch.
  EXPECT_TRUE(plain.out == file);
  EXPECT_FALSE(out.out == file) << "-m must change the plot";
  for (const char* name : {"b.ps", "b.hpgl", "b.eps"}) {
    SCOPED_TRACE(name);
    // The reference made with a display gets an "x" before its name, not after it, so that it
    // keeps the suffix and with it the format: xb.eps is compared with b.eps.
    ASSERT_EQ(vt::run_vorlin({"-o", path(std::string("x") + name), data}).status, 0);
    vt::RunResult r = no_display({"-o", path(name), data});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(vt::read_file(path(name)) == vt::read_file(path(std::string("x") + name)));
  }
  // Without a display and without -o the program still needs one.
  vt::RunResult r = no_display({data});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cannot open display"), std::string::npos);
}

TEST_F(Batch, FailuresArePrintedAndLeaveNothing) {
  const std::string old_file = tmp.write("old.ps", "older plot\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-o", "/no/such/dir/x.ps", data},
       "Unable to open file `/no/such/dir/x.ps': No such file or directory\n"},
      {{"-o", "/dev/full", data}, "Unable to write `/dev/full': No space left on device\n"},
      {{"-o", tmp.path(), data}, "Unable to open file `" + tmp.path() + "': Is a directory\n"},
      {{"-o", data + "/x.png", data}, "Unable to open file `" + data + "/x.png': Not a directory\n"},
      // A page 30 times wider than high has no room for the plot under the
      // title.
      {{"=3000x100", "-o", old_file, data}, "Drawing area is too small\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (bool display : {true, false}) {
      vt::RunResult r = display ? vt::run_vorlin(c.args) : no_display(c.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.message);
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_FALSE(fs::exists("/no/such/dir/x.ps"));
  EXPECT_EQ(vt::read_file(old_file), "older plot\n");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"old.ps", "plot.dat"}));
}

// Sizes from X resources that no device can draw: refused with the
// device's message and status 1, whatever the format, and nothing written.
TEST_F(Batch, ResourceSizesNoDeviceCanDrawAreRefused) {
  vt::XServer srv;
  ASSERT_TRUE(vt::merge_resources(srv,
                                  "*Postscript.OutputTitleSize: nan\n"
                                  "*HPGL.OutputAxisSize: inf\n"
                                  "*PDF.Dimension: 1e9\n"
                                  "*SVG.OutputTitleSize: 0\n"
                                  "*PNG.OutputAxisSize: -5\n"));
  struct Case {
    const char* file;
    std::string message;
  } cases[] = {
      // A number that is not finite is no number (below).
      {"a.ps", "A font size of 0 points is not possible for PostScript output.\n"},
      {"a.hpgl", "A font size of 0 points is not possible for HP-GL/2 output.\n"},
      {"a.pdf", "A maximum dimension of 1e+09 cm is not possible.\n"},
      {"a.svg", "A font size of 0 points is not possible for SVG output.\n"},
      {"a.png", "A font size of -5 points is not possible for PNG output.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vt::RunResult r = vt::run_vorlin({"-o", path(c.file), data}, {.display = srv.name()});
    EXPECT_EQ(r.status, 1);
    // Every device's settings are read at start-up, whichever is used.
    EXPECT_EQ(r.err,
              "Parameter HPGL.OutputAxisSize: can't translate `inf' into a finite number "
              "(defaulting to `0.0')\n"
              "Parameter Postscript.OutputTitleSize: can't translate `nan' into a finite number "
              "(defaulting to `0.0')\n" +
                  c.message);
    EXPECT_FALSE(fs::exists(path(c.file)));
  }
}

// n points, one a line: a plot too large for a small file system.
std::string many_points(int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += std::to_string(i) + " " + std::to_string(i % 97) + "\n";
  return text;
}

// What replacing a file leaves, for the ways a name can lead to it.
TEST_F(Batch, ReplacingAFileKeepsWhatTheUserExpects) {
  const std::string big = tmp.write("big.dat", many_points(20000));
  const std::string full = path("full");
  fs::create_directory(full);
  // A small tmpfs, where the machine lets us mount one (root).
  const bool mounted = vt::run_shell("mount -t tmpfs -o size=64k tmpfs '" + full + "'").status == 0;
  struct stat st {};
  struct Case {
    std::string what, name;
    std::function<void()> make;
    std::string input;
    int status;
    std::string message;
    std::function<void()> check;
  } cases[] = {
      {"a dangling link creates its target", path("dangling.ps"),
       [&] { fs::create_symlink("made.ps", path("dangling.ps")); }, data, 0, "",
       [&] {
         EXPECT_TRUE(fs::is_symlink(path("dangling.ps")));
         EXPECT_EQ(vt::read_file(path("made.ps")).rfind(kPs, 0), 0u);
       }},
      {"a loop of links is refused", path("loop1"),
       [&] {
         fs::create_symlink("loop2", path("loop1"));
         fs::create_symlink("loop1", path("loop2"));
       },
       data, 1, "Unable to open file `" + path("loop1") + "': Too many levels of symbolic links\n",
       [&] { EXPECT_TRUE(fs::is_symlink(path("loop1")) && fs::is_symlink(path("loop2"))); }},
      {"a hard-linked file is written in place", path("one.ps"),
       [&] {
         tmp.write("one.ps", "older plot\n");
         fs::create_hard_link(path("one.ps"), path("two.ps"));
         stat(path("one.ps").c_str(), &st);
       },
       data, 0, "",
       [&] {
         struct stat now {};
         stat(path("two.ps").c_str(), &now);
         EXPECT_EQ(now.st_ino, st.st_ino);
         EXPECT_EQ(now.st_nlink, 2u);
         EXPECT_EQ(vt::read_file(path("two.ps")).rfind(kPs, 0), 0u);
         EXPECT_TRUE(vt::read_file(path("one.ps")) == vt::read_file(path("two.ps")));
       }},
      {"set-id bits are dropped, owner and group kept", path("setid.ps"),
       [&] {
         tmp.write("setid.ps", "older plot\n");
         chmod(path("setid.ps").c_str(), 06750);
         if (geteuid() == 0) {
           EXPECT_EQ(chown(path("setid.ps").c_str(), 1234, 5678), 0);
         }
         stat(path("setid.ps").c_str(), &st);
       },
       data, 0, "",
       [&] {
         struct stat now {};
         stat(path("setid.ps").c_str(), &now);
         EXPECT_EQ(now.st_mode & 07777, 0750u);
         EXPECT_EQ(now.st_uid, st.st_uid);
         EXPECT_EQ(now.st_gid, st.st_gid);
         EXPECT_EQ(vt::read_file(path("setid.ps")).rfind(kPs, 0), 0u);
       }},
      {"set-id bits are dropped from a hard-linked file written in place", path("linked.ps"),
       [&] {
         tmp.write("linked.ps", "older plot\n");
         chmod(path("linked.ps").c_str(), 06755);
         fs::create_hard_link(path("linked.ps"), path("other.ps"));
       },
       data, 0, "",
       [&] {
         struct stat now {};
         stat(path("other.ps").c_str(), &now);
         EXPECT_EQ(now.st_mode & 07777, 0755u);
         EXPECT_EQ(now.st_nlink, 2u);
         EXPECT_EQ(vt::read_file(path("other.ps")).rfind(kPs, 0), 0u);
       }},
      {"a full file system keeps the old file", full + "/old.ps",
       [&] { tmp.write("full/old.ps", "older plot\n"); }, big, 1,
       "Unable to write `" + full + "/old.ps': No space left on device\n",
       [&] {
         EXPECT_EQ(vt::read_file(full + "/old.ps"), "older plot\n");
         EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.name.rfind(full, 0) == 0 && !mounted) continue;
    c.make();
    vt::RunResult r = vt::run_vorlin({"-o", c.name, c.input}, {.env = {"DISPLAY="}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    c.check();
  }
  if (mounted) vt::run_shell("umount '" + full + "'");
  // No temporary anywhere.
  for (const auto& e : fs::directory_iterator(tmp.path()))
    EXPECT_NE(e.path().filename().string().rfind(".vorlin", 0), 0u) << e.path();
}

// A signal during a long write, kill -9 too, leaves neither a temporary
// nor a changed file behind.
TEST_F(Batch, SignalDuringAWriteLeavesNothing) {
  // A million points make the write last long enough for the polling below to catch the program in
  // the middle of it.
  const std::string huge = tmp.write("huge.dat", [] {
    std::string text;
    for (int i = 0; i < 1000000; i++) text += std::to_string(i % 1000) + " " + std::to_string(i % 89) + "\n";
    return text;
  }());
  const std::string old_file = tmp.write("old.ps", "older plot\n");
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(sig);
    vt::Child child({"-o", old_file, huge}, {.env = {"DISPLAY="}});
    // Writing: an open file in the folder that has no name.
    auto writing = [&] {
      // Linux shows each open descriptor as a link here. For a file without a name, the link reads
      // as a path followed by "(deleted)", so both the folder and that mark are looked for.
      const std::string fds = "/proc/" + std::to_string(child.pid()) + "/fd";
      // The program may end or close a descriptor during the scan. With an error code, a vanished
      // folder gives an empty listing and a vanished link an empty path, which matches nothing.
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(fds, ec)) {
        const std::string to = fs::read_symlink(e.path(), ec).string();
        if (to.rfind(tmp.path() + "/", 0) == 0 && to.find("(deleted)") != std::string::npos)
          return true;
      }
      return false;
    };
    // Polls every millisecond, since the signal has to arrive while the unnamed file is open; sent
    // before that, it would test nothing about writing.
    ASSERT_TRUE(vt::wait_until(writing, 60, 0.001)) << child.err_so_far();
    kill(child.pid(), sig);
    vt::RunResult r = child.wait();
    // The program must die of the signal itself, not catch it and exit with a status, so that its
    // caller sees the true cause.
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(vt::read_file(old_file), "older plot\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"huge.dat", "old.ps", "plot.dat"}));
  }
}

// With -db the settings are dumped; with -o - that goes to standard error,
// so that standard output carries the plot alone.
TEST_F(Batch, DebugDumpLeavesThePlotAlone) {
  const vt::RunResult plain = vt::run_vorlin({"-o", "-", data});
  const vt::RunResult debug = vt::run_vorlin({"-db", "-o", "-", data});
  ASSERT_EQ(debug.status, 0) << debug.err;
  EXPECT_TRUE(debug.out == plain.out);
  EXPECT_NE(debug.err.find("Debug (BOOL) = on\n"), std::string::npos) << debug.err;
  // When the plot goes to a file, standard output is free and the dump goes there instead.
  const vt::RunResult to_file = vt::run_vorlin({"-db", "-o", path("a.ps"), data});
  EXPECT_NE(to_file.out.find("Debug (BOOL) = on\n"), std::string::npos);
}

TEST_F(Batch, UnknownSuffixIsRefused) {
  const std::string known = " (known: .ps .eps .hpgl .hpg .hgl .plt .pdf .svg .png)\n";
  for (const std::string name : {"plot.jpg", "plot.tiff", "Plot.JPG", "a.d/plot.ps.gz"}) {
    SCOPED_TRACE(name);
    fs::create_directories(path("a.d"));
    vt::RunResult r = vt::run_vorlin({"-o", path(name), data});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: -o: unknown output format `" +
                         name.substr(name.rfind('.')) + "'" + known);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(path(name)));
  }
  // A name without a suffix, also under a folder with a dot, is PostScript;
  // so is a hidden file's name.
  for (const std::string name : {"a.d/plot", ".plot"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vt::run_vorlin({"-o", path(name), data}).status, 0);
    EXPECT_EQ(vt::read_file(path(name)).rfind(kPs, 0), 0u);
  }
  // A "Device" setting chooses for any name.
  const std::string pdf_device = tmp.write("pdf.dat", "Device: PDF\n0 0\n1 1\n");
  EXPECT_EQ(vt::run_vorlin({"-o", path("plot.jpg"), pdf_device}).status, 0);
  EXPECT_EQ(vt::read_file(path("plot.jpg")).rfind("%PDF-", 0), 0u);

  vt::RunResult bad = vt::run_vorlin({"-T", "jpg", "-o", path("x.ps"), data});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "Error: -T: unknown output format `jpg' (known: ps eps hpgl pdf svg png)\n"
            "vorlin -h for the options\n");
  // The format's name in any case.

  EXPECT_FALSE(fs::exists(path("x.ps")));
  // The format's name in any case.
  EXPECT_EQ(vt::run_vorlin({"-T", "PDF", "-o", path("y.ps"), data}).status, 0);
  EXPECT_EQ(vt::read_file(path("y.ps")).rfind("%PDF-", 0), 0u);
}

// -T chooses the format whatever the name or the "Device" setting says, which
// is how standard output gets any format; each output goes to its reader.
TEST_F(Batch, FormatOptionChoosesRegardlessOfName) {
  const std::string hpgl_device = tmp.write("hpgl.dat", "Device: HPGL\n0 0\n1 1\n");
  // The reader is a shell command to which the output's path is appended, and says is text its
  // output must contain. In the PNG start, the hex escape ends before the P, which is no hex
  // digit, leaving the byte 0x89 that opens each PNG file.
  struct Case {
    std::string format, file, input, start, reader, says;   // says: in the reader's output
  } cases[] = {
      {"pdf", "-", data, "%PDF-", "pdfinfo", "Pages:"},
      {"svg", "-", data, "<?xml", "rsvg-convert -o " + path("svg.png"), ""},
      {"png", "-", data, "\x89PNG", "file -b", "PNG image data"},
      {"eps", "a.ps", data, kEps, "file -b", "EPS"},
      {"ps", "a.eps", data, kPs, "file -b", "PostScript"},
      {"hpgl", "a.jpg", data, kHpgl, "hp2xx -q -m png -f /dev/null", ""},
      {"ps", "b.hpgl", hpgl_device, kPs, "file -b", "PostScript"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.file);
    vt::RunResult r = vt::run_vorlin({"-T", c.format, "-o", c.file == "-" ? c.file : path(c.file), c.input});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Without a telling suffix, "file" has to judge by the content. Two cases share out-ps; the
    // later rename replaces the earlier output.
    const std::string out = path("out-" + c.format);
    // The temporary stream is closed at the end of its statement, so the whole output is on disk
    // before the reader starts.
    if (c.file == "-")
      std::ofstream(out, std::ios::binary) << r.out;
    else
      fs::rename(path(c.file), out);
    EXPECT_EQ(vt::read_file(out).rfind(c.start, 0), 0u);
    vt::ShellResult read = vt::run_shell(c.reader + " " + vt::sh_quote(out));
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_NE(read.output.find(c.says), std::string::npos) << read.output;
  }
}

// Inputs that once aborted, flooded the terminal or grew without bound:
// each ends with a message and status 1, soon, in bounded memory.
TEST_F(Batch, HostileInputsEndWithAMessageInBoundedMemory) {
  // A sanitizer build cannot run under an address-space limit (its
  // allocator reserves its whole heap at the start); there the allocator is
  // told to fail large requests instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#if defined(__SANITIZE_ADDRESS__)
  const std::string options = "ASAN_OPTIONS";
#else
  const std::string options = "TSAN_OPTIONS";
#endif
  const char* given = std::getenv(options.c_str());
  const std::string limit = "export " + options + "=" +
                            vt::sh_quote(std::string(given ? given : "") +
                                         ":allocator_may_return_null=1:max_allocation_size_mb=64") +
                            "; ";
#else
  const std::string limit = "ulimit -v 1048576; ";
#endif
  const std::string vorlin = vt::sh_quote(VORLIN_BIN) + " -o " + vt::sh_quote(path("x.ps"));
  struct Case {
    std::string what, command;
    std::vector<std::string> messages;   // in this order
    long max_kib;
  } cases[] = {
      {"10^8 points under a memory limit",
       limit + "yes '1 2' | head -n 100000000 | " + vorlin,
       {"Error in file `standard input' at line ", "  out of memory after ",
        " points\nProblems found with input data.\n"},
       1 << 20},
      {"/dev/zero", vorlin + " /dev/zero",
       {"Warning:  `/dev/zero' holds binary data, not text: not read\n"
        "Problems found with input data.\n"},
       400 << 10},
      {"/dev/urandom", vorlin + " /dev/urandom",
       {"Warning:  `/dev/urandom' holds binary data, not text: not read\n"
        "Problems found with input data.\n"},
       400 << 10},
      {"a 2 GiB line", vorlin + " <(head -c 2147483648 /dev/zero | tr '\\0' 7)",
       {"' at line 1:\n  Line too long\nProblems found with input data.\n"}, 400 << 10},
  };
  const std::string rss = path("rss");
  // The bound only tells a hang from an end: alone each case ends in a few
  // seconds, but a sanitizer build on a busy machine can take many more.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt::ShellResult r = vt::run_shell("DISPLAY= /usr/bin/time -f %M -o " + vt::sh_quote(rss) +
                                      " timeout 120 bash -c " + vt::sh_quote(c.command));
    EXPECT_EQ(r.status, 1) << r.output;
    size_t at = 0;
    for (const std::string& m : c.messages) {
      at = r.output.find(m, at);
      ASSERT_NE(at, std::string::npos) << m << " in\n" << r.output;
    }
    // time's last line is the peak resident size in KiB.
    std::string peak = vt::read_file(rss);
    while (!peak.empty() && peak.back() == '\n') peak.pop_back();
    peak = peak.substr(peak.rfind('\n') + 1);
    EXPECT_LT(std::atol(peak.c_str()), c.max_kib) << peak;
    EXPECT_FALSE(fs::exists(path("x.ps")));
  }
}

// Reverse video is the user's choice of colours, display or none.
TEST_F(Batch, ReverseVideoIsTheSamePictureWithAndWithoutADisplay) {
  vt::XServer srv;
  ASSERT_EQ(vt::run_vorlin({"-rv", "-o", path("x.png"), data}, {.display = srv.name()}).status, 0);
  ASSERT_EQ(no_display({"-rv", "-o", path("n.png"), data}).status, 0);
  ASSERT_EQ(no_display({"-o", path("plain.png"), data}).status, 0);
  const std::string with = vt::read_file(path("x.png"));
  EXPECT_EQ(with, vt::read_file(path("n.png")));
  EXPECT_NE(with, vt::read_file(path("plain.png")));
}

TEST_F(Batch, InterpretersReadEveryFormat) {
  ASSERT_EQ(no_display({"-o", path("a.ps"), data}).status, 0);
  ASSERT_EQ(no_display({"-o", path("a.eps"), data}).status, 0);
  ASSERT_EQ(no_display({"-o", path("a.hpgl"), data}).status, 0);
  vt::ShellResult ps = vt::gs_render(path("a.ps"), path("ps.png"), "a4");
  EXPECT_EQ(ps.status, 0);
  EXPECT_EQ(ps.output, "");
  vt::ShellResult eps = vt::gs_render(path("a.eps"), path("eps.png"), "");
  EXPECT_EQ(eps.status, 0);
  EXPECT_EQ(eps.output, "");
  int w = 0, h = 0;
  ASSERT_TRUE(vt::png_size(path("eps.png"), &w, &h));
  // gs_render works at 72 dpi, where one point is one pixel, so the cropped image has the size of
  // the bounding box in kEps.
  EXPECT_EQ(w, 539);
  EXPECT_EQ(h, 539);
  vt::ShellResult hp = vt::hp2xx_render(path("a.hpgl"), path("hpgl.png"));
  EXPECT_EQ(hp.status, 0);
  EXPECT_EQ(hp.output, "");
  EXPECT_TRUE(vt::png_size(path("hpgl.png"), &w, &h));
}

TEST_F(Batch, UsageHelpAndVersion) {
  vt::RunResult missing = no_display({data, "-o"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: -o: missing output file\nvorlin -h for the options\n");
  for (const char* flag : {"-h", "--help"}) {
    SCOPED_TRACE(flag);
    vt::RunResult r = no_display({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("format: vorlin ", 0), 0u);
    EXPECT_NE(r.out.find("\n-o     Write the plot to a file"), std::string::npos);
  }
  vt::RunResult v = no_display({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("vorlin ") + VORLIN_VERSION + "\n");
  // An option's argument is never an option: this -h is a title.
  vt::RunResult titled = no_display({"-t", "-h", "-o", "-", data});
  EXPECT_EQ(titled.status, 0);
  EXPECT_NE(titled.out.find("(-h) "), std::string::npos);
}

// The bytes of -o equal what the dialog's hardcopy writes for the first
// window: the program runs in this process until its window is up, and the
// window's own record then goes through do_hardcopy.
TEST(BatchAgainstDialog, SameBytesAsTheWindowsHardcopy) {
  vt::XServer server;
  vt::TempDir tmp;
  const std::string data = tmp.write("plot.dat", kData);
  for (const char* name : {"a.ps", "a.eps", "a.hpgl"}) {
    vt::RunResult r = vt::run_vorlin({"-display", server.name(), "-o", tmp.path() + "/batch-" + name, data});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  vt::RunResult geo = vt::run_vorlin({"=800x500", "-o", tmp.path() + "/geo.ps", data});
  ASSERT_EQ(geo.status, 0);

  ASSERT_EQ(vt::run_main_until_window(server, "vorlin-dialog", {data}), 0);
  Display* d = server.open();
  std::vector<Window> wins = vt::find_windows(d, "vorlin-dialog");
  XCloseDisplay(d);
  ASSERT_EQ(wins.size(), 1u);
  XPointer found = nullptr;
  ASSERT_EQ(XFindContext(disp, wins[0], plot_windows.context, &found), 0);
  PlotWin* wi = reinterpret_cast<PlotWin*>(found);
  ASSERT_EQ(wi->device.area_width, 600);
  ASSERT_EQ(wi->device.area_height, 600);
  struct Case {
    const char* name;
    const char* row;
    int document;
  } cases[] = {{"a.ps", "Postscript", 0}, {"a.eps", "Postscript", 1}, {"a.hpgl", "HPGL", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HardcopyDevice& dev = hard_devices[hard_device_index(c.row)];
    const std::string out = tmp.path() + "/dialog-" + c.name;
    do_hardcopy(wi, hard_job(dev, out.c_str(), c.document));
    EXPECT_TRUE(vt::read_file(out) == vt::read_file(tmp.path() + "/batch-" + c.name));
  }
  // The geometry's size, as a window of that size would print.
  wi->device.area_width = 800;
  wi->device.area_height = 500;
  const HardcopyDevice& ps = hard_devices[hard_device_index("Postscript")];
  const std::string out = tmp.path() + "/dialog-geo.ps";
  do_hardcopy(wi, hard_job(ps, out.c_str(), 0));
  EXPECT_TRUE(vt::read_file(out) == vt::read_file(tmp.path() + "/geo.ps"));
}

}  // namespace

namespace {

// Settings in a batch job on a server: the resource files the X toolkits
// read, without a display, and a hardcopy device's own settings given as
// data-file lines.
TEST_F(Batch, ResourcesAndDeviceSettingsApplyWithoutADisplay) {
  vt::TempDir home;
  home.write(".Xdefaults", "vorlin.Markers: on\nvorlin.Ticks: on\n");
  home.write(".Xresources", "vorlin.PNG.Dimension: 7\nvorlin.Ticks: off\n");
  const std::string env_file = home.write("env", "vorlin.Postscript.OutputTitleSize: 30\n");
  const std::string lines =
      tmp.write("lines.dat", "PNG.Scale: 1.5\nhpgl.dimension: 12\n0 0\n1 1\n");
  auto dump = [&](const std::vector<std::string>& env) {
    std::vector<std::string> all = {"DISPLAY=", "HOME=" + home.path()};
    all.insert(all.end(), env.begin(), env.end());
    vt::RunResult r = vt::run_vorlin({"-db", "-o", path("x.ps"), lines}, {.env = all});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  const std::string plain = dump({});
  EXPECT_NE(plain.find("Markers (BOOL) = on\n"), std::string::npos) << plain;
  // ~/.Xresources over ~/.Xdefaults.
  EXPECT_NE(plain.find("Ticks (BOOL) = off\n"), std::string::npos);
  EXPECT_NE(plain.find("PNG.Dimension (DBL) = 7\n"), std::string::npos);
  // The data file's lines make the device settings that did not exist yet.
  EXPECT_NE(plain.find("PNG.Scale (DBL) = 1.5\n"), std::string::npos);
  EXPECT_NE(plain.find("HPGL.Dimension (DBL) = 12\n"), std::string::npos);
  EXPECT_EQ(plain.find("Cannot reset unknown parameter"), std::string::npos);
  EXPECT_EQ(plain.find("Postscript.OutputTitleSize"), std::string::npos);
  // XENVIRONMENT names one more file, over the others.
  EXPECT_NE(dump({"XENVIRONMENT=" + env_file}).find("Postscript.OutputTitleSize (DBL) = 30\n"),
            std::string::npos);
}

}  // namespace
