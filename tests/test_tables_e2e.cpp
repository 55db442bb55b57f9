// A table with a header, read with a column choice by the whole program:
// on a private X server and through -o to PostScript, with the header's
// names in the legend.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/render.h"

#include <X11/Xutil.h>

#include <set>
#include <string>

namespace {

// Three y columns that never cross, under a spreadsheet's quoted header.
const char* const kCsv =
    "\"time\",\"temp\",\"pressure\",\"humidity\"\n"
    "0,1,5,9\n1,2,6,8\n2,3,7,7\n3,4,8,6\n";

// The colours of sets 0, 1 and 2 on a colour display.
constexpr unsigned long kSetColours[] = {0xff0000, 0x00ff7f, 0x0000ff};

std::set<unsigned long> colours_in(Display* d, Window w) {
  std::set<unsigned long> seen;
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  XImage* img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!img) return seen;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) seen.insert(XGetPixel(img, x, y) & 0xffffff);
  XDestroyImage(img);
  return seen;
}

TEST(TableProgram, ThreeColumnsDrawnAsThreeSets) {
  vt::XServer srv;
  Display* d = srv.open();
  vt::TempDir tmp;
  const std::string csv = tmp.write("weather.csv", kCsv);
  vt::Child child({"-u", "time:2-4", csv}, vt::RunOptions{.display = srv.name()});
  Window win = vt::wait_for_window(d, VORLIN_BIN);
  ASSERT_NE(win, 0u) << child.err_so_far();
  ASSERT_TRUE(vt::sync_program(d, win));
  const std::set<unsigned long> seen = colours_in(d, win);
  for (unsigned long c : kSetColours) EXPECT_TRUE(seen.count(c)) << std::hex << c;
  // A fourth set's colour would mean a column too many.
  EXPECT_FALSE(seen.count(0xffff00));
  vt::move_pointer(d, win, 300, 300);
  vt::type_key(d, "c", true);
  vt::RunResult r = child.wait(20);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  XCloseDisplay(d);
}

TEST(TableProgram, LegendNamesFromTheHeaderInPostScript) {
  vt::TempDir tmp;
  const std::string csv = tmp.write("weather.csv", kCsv);
  const std::string ps = tmp.path() + "/weather.ps";
  vt::RunResult r = vt::run_vorlin({"-u", "1:2-4", "-o", ps, csv}, {.env = {"DISPLAY="}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text = vt::read_file(ps);
  for (const char* name : {"(temp)", "(pressure)", "(humidity)"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  EXPECT_EQ(text.find("weather.csv"), std::string::npos);
  const vt::ShellResult g = vt::gs_render(ps, tmp.path() + "/weather.png", "letter");
  EXPECT_EQ(g.status, 0) << g.output;
}

}  // namespace
