// One hardcopy of a window end to end: sizes on paper, files and device
// commands, every failure reported, and the outputs read by Ghostscript and
// hp2xx.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/plot_fixture.h"
#include "tests/support/render.h"

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/hpgl.h"
#include "devices/ps.h"
#include "dialogs/hardcopy.h"
#include "dialogs/hardcopy_internal.h"

namespace {

namespace fs = std::filesystem;

// The name must match a table row exactly. An unknown name gives -1, which is not a valid index
// into hard_devices, so callers here pass only names that are in the table.
int row(const char* name) { return hard_device_index(name); }

// Without a command the job goes to a file called name. With one, name fills the command's %s
// instead.
HardcopyJob job_for(int r, const std::string& name, int document = 0,
                    const char* command = nullptr) {
  // The string is static so that the characters handed to hard_job outlive this call. The next
  // call overwrites them, so finish with one job before making another.
  static std::string keep;
  keep = name;
  HardcopyJob job = hard_job(hard_devices[r], keep.c_str(), document);
  job.device_command = command;
  return job;
}

// Each test gets a window with three curves, awkward texts and a temporary folder of its own.
// Tests change the window or the job from there and compare what comes out.
class Hardcopy : public vt::PlotFixture {
 protected:
  void SetUp() override {
    vt::PlotFixture::SetUp();
    vt::DeviceGeometry g;
    // The 3:2 shape of this window sets the proportions of the paper in the tests that keep it: 19
    // cm wide gives 12.67 cm high.
    g.area_width = 600;
    g.area_height = 400;
    use_device(g);
    // Names and titles that PostScript must escape.
    set("TitleText", "Decay (run 3) \\ final");
    set("XUnitText", "Time (s)");
    set("Markers", "on");
    name_set(0, "sin(x)");
    // In memory this is back\slash) with a single backslash and a parenthesis that is never
    // opened, which would end a PostScript string early if it were not escaped.
    name_set(1, "back\\slash)");
    name_set(2, "plain");
    std::vector<vt::Pt> a, b, c;
    // 61 points per curve, with t running from 0 to 10 in steps of 1/6. The limits set below hold
    // all three curves, as none leaves the range -1 to 1.
    for (int i = 0; i <= 60; i++) {
      double t = i / 6.0;
      a.push_back({t, std::sin(t)});
      b.push_back({t, std::cos(t) * 0.5});
      c.push_back({t, t / 10 - 0.5});
    }
    add_run(0, a);
    add_run(1, b);
    add_run(2, c);
    limits(0, -1.1, 10, 1.1);
  }

  // Writes a hardcopy to a file and returns the file's bytes. A failed write marks the test as
  // failed but does not stop it, so the caller still goes on with whatever the file holds.
  std::string write(int r, const std::string& name, int document = 0) {
    std::string error;
    EXPECT_EQ(hardcopy_write(&wi, job_for(r, name, document), &error), 1) << error;
    return vt::read_file(name);
  }

  // Tests that look for leftovers list this folder, so anything else a test puts here must be
  // removed or expected in that list.
  vt::TempDir tmp;
};

TEST_F(Hardcopy, PaperSizeFollowsTheWindow) {
  struct Case {
    int w, h;
    // The longer side in centimetres; the results are in ten-thousandths of a centimetre. For
    // 600x400 at 19 the width is 190000 and the height 190000 * 400 / 600, rounded to 126667. A
    // window of no size gives a square instead of a division by zero.
    double d;
    int width, height;
  } cases[] = {
      {600, 400, 19, 190000, 126667},
      {400, 600, 19, 126667, 190000},
      {600, 600, 19, 190000, 190000},
      {600, 150, 10, 100000, 25000},
      {0, 0, 10, 100000, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    OutDevice screen{};
    screen.area_width = c.w;
    screen.area_height = c.h;
    int width = 0, height = 0;
    hardcopy_paper_size(screen, c.d, &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

TEST_F(Hardcopy, PostScriptOnLetterAndA4AndRotated) {
  // Writing swaps in another device for the drawing, so the record is copied first and compared
  // byte by byte afterwards. Only the record itself is compared, not data it may point to.
  const PlotWin before = wi;
  const std::string ps = tmp.path() + "/plot.ps";
  const std::string out = write(row("Postscript"), ps);
  EXPECT_EQ(std::memcmp(&before, &wi, sizeof wi), 0) << "the window's record changed";
  // C++ doubles the backslashes here: the file holds (sin\(x\)), each parenthesis having one
  // backslash before it. A backslash in the text is itself doubled in the file.
  EXPECT_NE(out.find("(sin\\(x\\)) "), std::string::npos);
  EXPECT_NE(out.find("(back\\\\slash\\)) "), std::string::npos);
  EXPECT_NE(out.find("(Decay \\(run 3\\) \\\\ final) "), std::string::npos);
  for (const char* paper : {"letter", "a4"}) {
    SCOPED_TRACE(paper);
    const std::string png = tmp.path() + "/plot-" + paper + ".png";
    vt::ShellResult r = vt::gs_render(ps, png, paper);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    int w = 0, h = 0;
    ASSERT_TRUE(vt::png_size(png, &w, &h));
    // The picture has one pixel per point, so its width tells which paper was used: 595 for A4 and
    // 612 for letter.
    EXPECT_EQ(w, std::string(paper) == "a4" ? 595 : 612);
  }
  // 30 cm is wider than either page: the plot is turned.
  HardcopyJob wide = job_for(row("Postscript"), tmp.path() + "/wide.ps");
  wide.max_dimension = 30;
  std::string error;
  ASSERT_EQ(hardcopy_write(&wi, wide, &error), 1) << error;
  // 30 / 2.54 * 72 = 850.394 points. The comparison with the page width stands in the output, so
  // it is made when the file is interpreted and not when it is written.
  EXPECT_NE(vt::read_file(wide.name).find("\n850.394 page-width gt\n"), std::string::npos);
  vt::ShellResult r = vt::gs_render(wide.name, tmp.path() + "/wide.png", "a4");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
}

TEST_F(Hardcopy, EpsRendersAtItsBoundingBox) {
  const std::string eps = tmp.path() + "/plot.eps";
  // A document value of 1 asks for EPS in place of a plain page.
  const std::string out = write(row("Postscript"), eps, 1);
  // 19 cm by 12.67 cm.
  ASSERT_EQ(out.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 539 359\n", 0), 0u);
  const std::string png = tmp.path() + "/plot-eps.png";
  vt::ShellResult r = vt::gs_render(eps, png, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  int w = 0, h = 0;
  ASSERT_TRUE(vt::png_size(png, &w, &h));
  // One pixel per point again: 19 / 2.54 * 72 = 538.58 rounds to 539, and 12.6667 / 2.54 * 72 =
  // 359.06 rounds to 359, the numbers in the bounding box.
  EXPECT_EQ(w, 539);
  EXPECT_EQ(h, 359);
  // Other EPS readers: file(1) by the first line, and ps2pdf makes a page
  // of the bounding box's size rather than putting the plot on A4.
  EXPECT_NE(vt::run_shell("file -b " + vt::sh_quote(eps)).output.find("EPS"), std::string::npos);
  const std::string pdf = tmp.path() + "/plot.pdf";
  r = vt::run_shell("ps2pdf -dEPSCrop " + vt::sh_quote(eps) + " " + vt::sh_quote(pdf));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(vt::run_shell("pdfinfo " + vt::sh_quote(pdf)).output.find(" 539 x 359 pts"),
            std::string::npos);
}

TEST_F(Hardcopy, HpglIsReadByHp2xx) {
  const std::string hpgl = tmp.path() + "/plot.hpgl";
  const std::string out = write(row("HPGL"), hpgl);
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The same test is used for the other headers and messages.
  EXPECT_EQ(out.rfind("\033%0B\nIN;\nDI1,0;\n", 0), 0u);
  const std::string png = tmp.path() + "/plot-hpgl.png";
  vt::ShellResult r = vt::hp2xx_render(hpgl, png);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  int w = 0, h = 0;
  EXPECT_TRUE(vt::png_size(png, &w, &h));
  EXPECT_GT(w, 100);
}

TEST(TildeExpand, HomeDirectories) {
  const passwd* me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  // getpwuid returns storage that a later user lookup may overwrite, so the strings are copied
  // before tildeExpand is called.
  const std::string home = me->pw_dir;
  const std::string user = me->pw_name;
  EXPECT_EQ(tildeExpand("~/plot.ps"), home + "/plot.ps");
  EXPECT_EQ(tildeExpand("~"), home);
  // Blanks before the path are dropped, and a tilde followed by a user's name gives that user's
  // home.
  EXPECT_EQ(tildeExpand((" \t~" + user + "/x").c_str()), home + "/x");
  EXPECT_EQ(tildeExpand("  plot.ps"), "plot.ps");
  // A user who does not exist expands to nothing, which leaves the rest of the path starting at
  // the root.
  EXPECT_EQ(tildeExpand("~no-such-user-here/x"), "/x");
  // Only a tilde at the start of the path is expanded.
  EXPECT_EQ(tildeExpand("a/~/b"), "a/~/b");
  EXPECT_EQ(tildeExpand(""), "");
}

TEST_F(Hardcopy, ToFileExpandsTheTilde) {
  const passwd* me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  if (access(me->pw_dir, W_OK) != 0) GTEST_SKIP() << "home directory not writable";
  // The process number keeps test programs that run at the same time from using one file in the
  // home directory.
  const std::string base = ".vorlin-test-" + std::to_string(getpid());
  const HardcopyDevice& ps = hard_devices[row("Postscript")];
  for (const std::string& name : {"~/" + base, " ~" + std::string(me->pw_name) + "/" + base}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(me->pw_dir) + "/" + base;
    HardcopyJob job = hard_job(ps, name.c_str(), 0);
    job.max_dimension = 10;
    do_hardcopy(&wi, job);
    EXPECT_EQ(vt::read_file(path).rfind("%!\n", 0), 0u);
    // Removed on each pass, so that the second spelling of the path has to create the file itself.
    fs::remove(path);
  }
}

// A spooler's stand-in: an "lpr" first on PATH that keeps its arguments
// (each ended by a NUL) and what it reads, or fails as a spooler without the
// queue does.
class Spooler {
 public:
  explicit Spooler(const std::string& dir, bool fails = false) : dir_(dir) {
    fs::create_directories(dir + "/bin");
    // Ending each argument with a NUL keeps their borders visible even when an argument holds
    // blanks or newlines. The failing script reads all its input before it exits, so the writer
    // meets the exit status and not a broken pipe.
    const std::string script =
        fails ? "#!/bin/sh\ncat >/dev/null\necho 'lpr: The printer or class does not exist.' >&2\n"
                "exit 1\n"
              : "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + dir + "/args\"\ncat > \"" + dir +
                    "/received\"\n";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it is made executable and run.
    std::ofstream(dir + "/bin/lpr") << script;
    fs::permissions(dir + "/bin/lpr", fs::perms::owner_all);
    // Copied into a string because setenv may invalidate what getenv returned. The old folders
    // stay on PATH behind the new one, so the script still finds cat.
    old_path_ = std::getenv("PATH");
    setenv("PATH", (dir + "/bin:" + old_path_).c_str(), 1);
  }
  // Puts PATH back, so a Spooler affects only commands run during its lifetime.
  ~Spooler() { setenv("PATH", old_path_.c_str(), 1); }
  std::string args() const { return vt::read_file(dir_ + "/args"); }
  std::string received() const { return vt::read_file(dir_ + "/received"); }

 private:
  std::string dir_;
  std::string old_path_;
};

// "To Device" goes to the spooler with the queue's name as one argument,
// whatever its characters, and the spooler gets the hardcopy's bytes.
TEST_F(Hardcopy, ToDeviceGoesToTheSpooler) {
  // Blanks, both kinds of quotes, a separator, two command substitutions, a variable, a backslash,
  // a wildcard and a newline: each would change the command if the shell got to interpret it.
  const std::string odd = "a b'c\"d;e $(touch pwned1) `touch pwned2` $HOME \\ *\nz";
  Spooler lpr(tmp.path() + "/spool");
  for (int r : {row("Postscript"), row("HPGL")}) {
    SCOPED_TRACE(hard_devices[r].name);
    const HardcopyDevice& d = hard_devices[r];
    EXPECT_EQ(d.device_command, "lpr -P %s");
    HardcopyJob job = hard_job(d, odd.c_str(), 0);
    job.device_command = d.device_command.c_str();
    std::string where;
    ASSERT_TRUE(do_hardcopy(&wi, job, &where));
    EXPECT_EQ(where, "Sent to " + hardcopy_command("lpr -P %s", odd.c_str()));
    // The length is given because a plain literal would stop at its NUL. The whole says that lpr
    // got exactly two arguments, -P and the queue's name unchanged.
    EXPECT_EQ(lpr.args(), std::string("-P\0", 3) + odd + std::string(1, '\0'));
    // Compared inside EXPECT_TRUE so that a difference does not print two whole plots.
    EXPECT_TRUE(lpr.received() == write(r, tmp.path() + "/same")) << "the spooler got other bytes";
  }
  // Had the shell run either substitution, touch would have left its file in the working
  // directory.
  EXPECT_FALSE(fs::exists("pwned1"));
  EXPECT_FALSE(fs::exists("pwned2"));
  EXPECT_FALSE(fs::exists(tmp.path() + "/pwned1"));
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // is added and the quoting is opened again.
  EXPECT_EQ(hardcopy_command("cat > %s", "it's"), "cat > 'it'\\''s'");
}

// A spooler that is missing, or refuses the queue: the message names the
// command and gives what the shell or the spooler said.
TEST_F(Hardcopy, AFailingSpoolerIsReported) {
  const HardcopyDevice& ps = hard_devices[row("Postscript")];
  HardcopyJob job = hard_job(ps, "lp 0", 0);
  job.device_command = ps.device_command.c_str();
  std::string error;
  {
    // The inner block ends this object's life, and with it the changed PATH, before the case of
    // the missing spooler starts.
    Spooler refusing(tmp.path() + "/spool", true);
    EXPECT_EQ(hardcopy_write(&wi, job, &error), 0);
    EXPECT_EQ(error, "Command failed:\n  lpr -P 'lp 0'\nlpr: The printer or class does not exist.\n");
  }
  const std::string path = std::getenv("PATH");
  // A folder that does not exist, so the shell finds no lpr at all. PATH is put back right after
  // the call, before the checks.
  setenv("PATH", (tmp.path() + "/nothing").c_str(), 1);
  EXPECT_EQ(hardcopy_write(&wi, job, &error), 0);
  setenv("PATH", path.c_str(), 1);
  // Only the start and the end of the message are checked, as the shell chooses the words in front
  // of "lpr: not found".
  EXPECT_EQ(error.rfind("Command failed:\n  lpr -P 'lp 0'\n", 0), 0u) << error;
  EXPECT_NE(error.find("lpr: not found\n"), std::string::npos) << error;
}

// Removes the output's folder while the hardcopy is being written.
std::string doomed_folder;
bool init_then_remove_folder(FILE* stream, const HardcopyJob& job, int width, int height,
                             OutDevice* device, std::string* error) {
  // The stream is already open here, so the drawing itself can go on. The loss of the folder shows
  // when the output has to be put in its place.
  fs::remove_all(doomed_folder);
  return psInit(stream, job, width, height, device, error);
}

bool init_fails(FILE*, const HardcopyJob&, int, int, OutDevice*, std::string* error) {
  *error = "No paper today\n";
  return false;
}

// A PostScript device that finds at its end that the drawing failed.
FinishFn ps_finish = nullptr;
bool finish_fails(void* state, std::string* error) {
  // The real finish runs first, so that whatever it does at the end of a drawing still happens.
  // Its result is dropped and its message replaced.
  ps_finish(state, error);
  *error = "Out of ink\n";
  return false;
}

bool init_finish_fails(FILE* stream, const HardcopyJob& job, int width, int height,
                       OutDevice* device, std::string* error) {
  if (!psInit(stream, job, width, height, device, error)) return false;
  // psInit must have run by now, since it sets the finish function that is saved here and then
  // replaced. finish_fails receives only the state and the error, so the saved pointer is kept
  // outside the functions.
  ps_finish = device->finish;
  device->finish = finish_fails;
  return true;
}

TEST_F(Hardcopy, EveryFailureIsReportedAndLeavesNothing) {
  const std::string old_file = tmp.write("old.ps", "older plot\n");
  doomed_folder = tmp.path() + "/doomed";
  struct Case {
    std::string name;
    HardInitFn init;
    // Null writes to the file called name; otherwise a shell command whose %s becomes the quoted
    // name. In the case that ends in ": %s" the command itself succeeds, so the drawing's own
    // failure must be reported. A command that fails silently yields only its own text.
    const char* command;
    std::string message;
  } cases[] = {
      {"/no/such/dir/x.ps", psInit, nullptr,
       "Unable to open file `/no/such/dir/x.ps': No such file or directory\n"},
      {"", psInit, nullptr, "Unable to open file `': No such file or directory\n"},
      {tmp.path(), psInit, nullptr, "Unable to open file `" + tmp.path() + "': Is a directory\n"},
      {"/dev/full", psInit, nullptr, "Unable to write `/dev/full': No space left on device\n"},
      {"/dev/full", hpglInit, nullptr, "Unable to write `/dev/full': No space left on device\n"},
      {doomed_folder + "/x.ps", init_then_remove_folder, nullptr,
       "Unable to write `" + doomed_folder + "/x.ps': No such file or directory\n"},
      {old_file, init_fails, nullptr, "No paper today\n"},
      {old_file, init_finish_fails, nullptr, "Out of ink\n"},
      {"x", init_finish_fails, "cat > /dev/null; : %s", "Out of ink\n"},
      {"/no/such/dir/lp", psInit, "cat > %s",
       "Command failed:\n  cat > '/no/such/dir/lp'\n"
       "sh: 1: cannot create /no/such/dir/lp: Directory nonexistent\n"},
      {"x", psInit, "exit 3; %s", "Command failed:\n  exit 3; 'x'\n"},
  };
  for (bool unnamed : {true, false}) {
    // Every case runs with both kinds of temporary file, since each has its own way of being put
    // in place and cleaned up.
    use_unnamed_temporaries(unnamed);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (unnamed ? " unnamed" : " named"));
      // One of the cases deletes this folder, so it is made again for each; where it still exists
      // the call does nothing.
      fs::create_directory(doomed_folder);
      HardcopyJob job = job_for(row("Postscript"), c.name, 0, c.command);
      // Only the start function is replaced; the rest of the job is that of the PostScript row.
      job.init = c.init;
      std::string error;
      EXPECT_EQ(hardcopy_write(&wi, job, &error), 0);
      EXPECT_EQ(error, c.message);
    }
  }
  fs::remove_all(doomed_folder);
  EXPECT_EQ(vt::read_file(old_file), "older plot\n");
  std::vector<std::string> left;
  // The iterator also returns names that begin with a dot, so a hidden temporary would be seen.
  for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"old.ps"}) << "a temporary file was left";
}

TEST_F(Hardcopy, ReplacesAFileAndKeepsItsMode) {
  const std::string path = tmp.write("plot.ps", "old\n");
  chmod(path.c_str(), 0640);
  const std::string link = tmp.path() + "/link.ps";
  fs::create_symlink(path, link);
  // Written through the link: the link must stay a link while the file it points to gets the new
  // contents and keeps its permissions.
  write(row("Postscript"), link);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(vt::read_file(path).rfind("%!\n", 0), 0u);
  struct stat st {};
  stat(path.c_str(), &st);
  // The mask leaves out the file type, which st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A long plot written over a file (its writing to disk started during the
// drawing) has the bytes it has as a new file.
TEST_F(Hardcopy, ALongPlotOverAFileIsTheSameAsANewOne) {
  std::vector<vt::Pt> many;
  // x runs from 0 to just under 10 in steps of 1/30000, so the whole curve lies inside the
  // window's limits.
  for (int i = 0; i < 300000; i++) many.push_back({i / 30000.0, std::sin(i * 0.001)});
  add_run(3, many);
  const std::string fresh = write(row("Postscript"), tmp.path() + "/new.ps");
  // Guards the test itself: the plot must exceed 8 MiB, or the case of a long plot would not be
  // exercised.
  ASSERT_GT(fresh.size(), 8u << 20);
  const std::string path = tmp.write("plot.ps", "old\n");
  EXPECT_EQ(write(row("Postscript"), path), fresh);
  // The first rewrite replaces a few bytes, this one a file as long as the plot; neither may
  // change the result.
  EXPECT_EQ(write(row("Postscript"), path), fresh);
}

// The caller hears once that the drawing is over, while the old file is
// still in place, whether or not the drawing succeeded.
TEST_F(Hardcopy, TheCallerHearsWhenTheDrawingIsOver) {
  const std::string path = tmp.write("plot.ps", "old\n");
  int calls = 0;
  std::string seen;
  std::string error;
  // Reads the file at the moment of the call, which shows whether the old contents are still
  // there.
  auto drawn = [&] {
    calls++;
    seen = vt::read_file(path);
  };
  ASSERT_EQ(hardcopy_write(&wi, job_for(row("Postscript"), path), &error, drawn), 1) << error;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, "old\n");
  EXPECT_EQ(vt::read_file(path).rfind("%!\n", 0), 0u);

  HardcopyJob unreadable = job_for(row("Postscript"), path);
  // A negative size is refused, yet the callback must still come, taking the count from 1 to 2.
  unreadable.max_dimension = -1;
  EXPECT_EQ(hardcopy_write(&wi, unreadable, &error, drawn), 0);
  EXPECT_EQ(calls, 2);
}

int signal_to_send = 0;

// Starts the PostScript and, once the named temporary is there, sends the
// signal; exits with 3 when there is no such file.
bool init_then_signal(FILE* stream, const HardcopyJob& job, int width, int height,
                      OutDevice* device, std::string* error) {
  // The temporary is looked for in the current folder: the child process has moved there and names
  // its output without a path.
  const bool made = psInit(stream, job, width, height, device, error);
  bool named = false;
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    named = named || e.path().filename().string().rfind(".vorlin-", 0) == 0;
  // Leaves at once, without the cleanup of the test program the child was copied from. The status
  // differs from the child's other exits, so a failure tells its cause.
  if (!named) _exit(3);
  // The signal is handled before raise returns. One that ends the program never gets past this
  // line; an ignored one lets the drawing continue.
  raise(signal_to_send);
  return made;
}

// Where a file system has no unnamed files, the hidden temporary goes with
// the signals that end the program; one the user ignores stays ignored and
// the file is written.
TEST_F(Hardcopy, NamedTemporaryGoesWithTheSignal) {
  const std::string old_file = tmp.write("old.ps", "older plot\n");
  struct Case {
    int sig;
    bool ignored;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    // A child takes the signal so that the test program survives. The choice of named temporaries,
    // the working folder and the ignored signal are also set in the child alone.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      use_unnamed_temporaries(false);
      if (chdir(tmp.path().c_str()) != 0) _exit(4);
      // Set before the hardcopy starts, because a signal that is ignored at that point has to stay
      // ignored.
      if (c.ignored) signal(c.sig, SIG_IGN);
      signal_to_send = c.sig;
      HardcopyJob job = job_for(row("Postscript"), "old.ps");
      job.init = init_then_signal;
      std::string error;
      const int written = hardcopy_write(&wi, job, &error);
      // The handlers are gone with the temporary.
      struct sigaction now {};
      // With no new action given, this only reads the current one.
      sigaction(SIGTERM, nullptr, &now);
      // Status 0 needs both a written file and the default action for SIGTERM. _exit also keeps
      // the child from running the remaining tests.
      _exit(written && now.sa_handler == SIG_DFL ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(vt::read_file(old_file).rfind("%!\n", 0), 0u);
      // The ignored signal let the new plot replace the file, so the old contents are put back for
      // any case that follows.
      tmp.write("old.ps", "older plot\n");
    } else {
      // The child must die of the signal itself and not exit with a status, so that its parent can
      // see what ended it.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
      EXPECT_EQ(vt::read_file(old_file), "older plot\n");
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"old.ps"});
  }
}

TEST_F(Hardcopy, AreaTooSmallIsAnErrorAndNoFile) {
  // The paper takes the window's proportions: no room under the title.
  wi.device.area_width = 3000;
  // At 19 cm wide a 3000x100 window leaves only 19 * 100 / 3000 = 0.63 cm of height.
  wi.device.area_height = 100;
  const std::string ps = tmp.path() + "/small.ps";
  std::string error;
  EXPECT_EQ(hardcopy_write(&wi, job_for(row("Postscript"), ps), &error), 0);
  EXPECT_EQ(error, "Drawing area is too small\n");
  EXPECT_FALSE(fs::exists(ps));
}

// A size no device can draw is refused by every device with one message,
// before anything is written: no overflow in the layout, no file.
TEST_F(Hardcopy, SizesNoDeviceCanDrawAreRefused) {
  const std::string old_file = tmp.write("old", "older plot\n");
  // The row's name in the table, then the name its messages use.
  const char* const kinds[][2] = {{"Postscript", "PostScript"}, {"HPGL", "HP-GL/2"},
                                  {"PDF", "PDF"},               {"SVG", "SVG"},
                                  {"PNG", "PNG"}};
  const double values[] = {NAN, INFINITY, 1e9, 0, -5};
  // The same values, in the same order, as the messages print them.
  const char* const shown[] = {"nan", "inf", "1e+09", "0", "-5"};
  for (const auto& kind : kinds) {
    for (int field = 0; field < 3; field++) {
      for (int v = 0; v < 5; v++) {
        SCOPED_TRACE(std::string(kind[0]) + " field " + std::to_string(field) + " " + shown[v]);
        HardcopyJob job = job_for(row(kind[0]), old_file);
        // Fields 0 and 1 are font sizes, whose message names the kind of output; field 2 is the
        // paper size, whose message does not. The job is made anew each time, so only one value is
        // wrong at once.
        double* slot[] = {&job.title_size, &job.axis_size, &job.max_dimension};
        *slot[field] = values[v];
        const std::string message =
            field == 2 ? std::string("A maximum dimension of ") + shown[v] + " cm is not possible.\n"
                       : std::string("A font size of ") + shown[v] +
                             " points is not possible for " + kind[1] + " output.\n";
        std::string error;
        EXPECT_EQ(hardcopy_write(&wi, job, &error), 0);
        EXPECT_EQ(error, message);
      }
    }
  }
  EXPECT_EQ(vt::read_file(old_file), "older plot\n");
  // One entry, the old file: none of the 75 refusals may leave anything behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// The last suffix decides, in either case of letters, and a name without one means PostScript. A
// dot in a folder's name or at the start of the file name begins no suffix, so "a.d/plot" and
// ".plot" count as having none.
TEST(HardcopyTable, SuffixesChooseTheRow) {
  struct Case {
    const char* file;
    // Null stands for a suffix that no row has, where the result is -1 instead of a default
    // device.
    const char* device;
    int document;
  } cases[] = {
      {"a.ps", "Postscript", 0},   {"a.eps", "Postscript", 1}, {"a.EPS", "Postscript", 1},
      {"a.hpgl", "HPGL", 0},       {"a.hpg", "HPGL", 0},       {"a.hgl", "HPGL", 0},
      {"a.PLT", "HPGL", 0},        {"plot", "Postscript", 0},  {"-", "Postscript", 0},
      {".hpgl.ps", "Postscript", 0}, {"a.pdf", "PDF", 0},       {"a.SVG", "SVG", 0},
      {"a.png", "PNG", 0},           {"png", "Postscript", 0},  {".plot", "Postscript", 0},
      {"a.d/plot", "Postscript", 0}, {"a.jpg", nullptr, 0},     {"a.ps.gz", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Starts at a value no case expects, so the function must set it even when it finds no row.
    int document = -1;
    EXPECT_EQ(hard_device_for_file(c.file, &document), c.device ? hard_device_index(c.device) : -1);
    EXPECT_EQ(document, c.document);
  }
  EXPECT_EQ(hard_devices[hard_device_index("HPGL")].init, hpglInit);
  EXPECT_EQ(hard_devices[hard_device_index("Postscript")].init, psInit);
  // Unlike suffixes, the names of rows are matched with their capitals.
  EXPECT_EQ(hard_device_index("postscript"), -1);
}

}  // namespace
