// The HP-GL/2 device, byte for byte: set-up, labels, pens and line types,
// joined and broken runs, wide segments, marks; and the calls it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/machine.h"
#include "devices/hpgl.h"
#include "tests/support/capture.h"
#include "tests/support/golden.h"

namespace {

// Runs drawing calls through the HP-GL/2 device and compares the captured text with a golden file,
// with expected fragments or with a second run. run_hpgl sets the device up with 8 point titles
// and 6 point axis text, copies the device record if asked, lets the body draw through the
// record's function pointers and returns what was written. Errors in the calls come back through
// the Finished record when the device is closed. Coordinates are mapped to the plotter as x + 80
// and 7520 - y, which explains the numbers expected throughout.
std::string run_hpgl(int width, int height, const std::function<void(OutDevice&)>& body,
                     OutDevice* filled = nullptr, vt::Finished* finished = nullptr) {
  return vt::capture_device(
      [&](FILE* f, OutDevice* dev) {
        std::string error;
        const bool ok = hpglInit(f, vt::font_job("1", 8, "1", 6), width, height, dev, &error);
        if (filled) *filled = *dev;
        return ok;
      },
      body, finished);
}

// The vector is taken by value so that braces can be used at the call and its data can be passed
// as a writable pointer.
void segs(OutDevice& d, std::vector<Segment> v, int width, int style, int appearance,
          int color) {
  d.draw_segments(d.state, static_cast<int>(v.size()), v.data(), width, style, appearance,
                  color);
}

void every_branch(OutDevice& d) {
  for (int j = 0; j <= 8; j++) d.draw_text(d.state, 0, 0, "label", j, TEXT_AXIS);
  // Character 3 ends an HP-GL label, so one inside the text would cut the title short if it were
  // copied as it is.
  d.draw_text(d.state, 5000, 100, "Ti\003tle", JUST_CENTER_UPPER, TEXT_TITLE);
  segs(d, {{10, 20, 10, 500}, {30, 20, 30, 500}}, 0, LINE_GRID, 0, 0);
  segs(d, {{10, 20, 10, 500}}, 0, LINE_ZERO, 0, 0);
  // Set 9: colour 1, appearance 1.
  segs(d, {{0, 0, 100, 100}, {100, 100, 200, 50}, {300, 50, 400, 0}}, 1, LINE_DATA, 1, 1);
  // The middle segment has no length but lies on a joined run, so the wide-line code meets it
  // between two real neighbours.
  segs(d, {{0, 0, 10, 0}, {10, 0, 10, 0}, {10, 0, 20, 30}}, 2, LINE_DATA, 0, 7);
  segs(d, {{5, 5, 5, 5}}, 7, LINE_DATA, 0, 0);
  d.draw_mark(d.state, 50, 60, MARK_PIXEL, 0, 2);
  d.draw_mark(d.state, 50, 60, MARK_DOT, 0, 3);
  // The counter serves as both marker type and colour, which covers all eight of each in one pass.
  for (int t = 0; t < 8; t++) d.draw_mark(d.state, 100 * t, 70, MARK_SYMBOL, t, t);
}

TEST(HpglDevice, WholeOutput) {
  vt::expect_golden("plot.hpgl", run_hpgl(190000, 126667, every_branch));
}

// A long call is formatted in pieces on helper threads: the same bytes as
// one segment after another, for thin lines (which take that path) and
// wide ones (which do not), joined and broken.
TEST(HpglDevice, LongCallsWriteWhatOneByOneWrites) {
  std::vector<Segment> v;
  std::int16_t x = 0, y = 0;
  // A fixed start and unsigned arithmetic, which wraps by definition, give the same segments on
  // each run.
  unsigned seed = 5;
  for (int i = 0; i < 100003; i++) {
    seed = seed * 1103515245u + 12345u;
    // At each 89th segment x jumps while y carries on, which breaks the run; elsewhere a segment
    // starts where the last one ended.
    if (i % 89 == 0) x = static_cast<std::int16_t>((seed >> 16) % 10000);
    // x moves by 0 to 4 and starts again below 10000, and y stays below 7200, so the points lie
    // inside the largest plotter area.
    const auto x2 = static_cast<std::int16_t>((x + (seed >> 8) % 5) % 10000);
    const auto y2 = static_cast<std::int16_t>((seed >> 16) % 7200);
    v.push_back({x, y, x2, y2});
    x = x2;
    y = y2;
  }
  // Two counts that differ by one, around 32000, and then the whole vector, whose length is not a
  // multiple of it.
  for (int count : {31999, 32000, 100003}) {
    for (int width : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << count << " segments, width " << width);
      auto body = [&](OutDevice& d) {
        d.draw_segments(d.state, count, v.data(), width, LINE_DATA, 2, 3);
        d.draw_lines(d.state, v.size(), v.data(), d.max_segments, width, LINE_DATA, 0, 1);
        // Drawn last, so that a pen or line setting left different by the two ways would show in
        // the output.
        d.draw_mark(d.state, 50, 60, MARK_DOT, 0, 3);
      };
      const std::string fast = run_hpgl(190000, 126667, body);
      // A global switch: it is turned back on after the plain run, or the next round would compare
      // the plain way with itself.
      fast_paths = false;
      const std::string plain = run_hpgl(190000, 126667, body);
      fast_paths = true;
      EXPECT_EQ(fast, plain);
    }
  }
}

TEST(HpglDevice, SetUpRecordAndKeyCommands) {
  OutDevice dev{};
  const std::string out = run_hpgl(190000, 126667, [](OutDevice& d) {
    d.draw_text(d.state, 0, 0, "o", JUST_CENTER, TEXT_AXIS);
    d.draw_text(d.state, 0, 0, "t", JUST_LEFT_LOWER, TEXT_TITLE);
    Segment s{0, 0, 10, 0};
    d.draw_segments(d.state, 1, &s, 2, LINE_DATA, 0, 0);
  }, &dev);
  EXPECT_EQ(out.rfind("\033%0B\nIN;\nDI1,0;\nIW80,320,10080,7520;\n", 0), 0u);
  EXPECT_NE(out.find("PU;SP1;PA80,7520;SI0.140970,0.211667;LO5;\nLBo\003;"), std::string::npos);
  // The second number is the height in cm: 8 points are 8 / 72 * 2.54 = 0.282222, and the axis
  // text's 6 points 0.211667. The width is 0.666 of it.
  EXPECT_NE(out.find("SI0.187960,0.282222;LO1;\nLBt\003;"), std::string::npos);
  // Corners (0,1), (0,-1), (10,-1), (10,1) before mapping.
  EXPECT_NE(out.find("SP3;LT;PU;PA80,7520;\nPU;PA80,7519;PM0;PD,PA80,7521;PA90,7521;PA90,7519;\n"
                     "PM2;FP;EP;PU;"),
            std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 10), "SP;PG;IN;\n");
  EXPECT_EQ(dev.flags, DEVICE_COLOR);
  // There are 40 plotter units to a millimetre: 190 mm gives 7600, and 126.667 mm gives 5066.68,
  // which is cut to 5066.
  EXPECT_EQ(dev.area_width, 7600);
  EXPECT_EQ(dev.area_height, 5066);
  // 6 points are 84.67 units; one and a half times that is 127, and two thirds of it 56. The
  // title's 169 and 75 follow from 8 points in the same way.
  EXPECT_EQ(dev.axis_char_width, 127);
  EXPECT_EQ(dev.axis_pad, 127);
  EXPECT_EQ(dev.axis_char_height, 56);
  EXPECT_EQ(dev.title_char_width, 169);
  EXPECT_EQ(dev.title_char_height, 75);
  EXPECT_EQ(dev.max_segments, 1000000);
  EXPECT_EQ(dev.border_pad, 200);
  EXPECT_EQ(dev.tick_length, 250);
  EXPECT_EQ(dev.legend_pad, 50);
}

TEST(HpglDevice, AreaIsCappedAtThePlotterWindow) {
  // Each side is limited on its own, to 10000 and 7200 units, so 300 by 200 mm (12000 by 8000)
  // loses its proportions. 24 units of 1/1000 mm are 0.96 of a plotter unit and are cut to 0.
  struct Case {
    int width, height, area_w, area_h;
  } cases[] = {
      {250000, 100000, 10000, 4000},
      {300000, 200000, 10000, 7200},
      {126667, 190000, 5066, 7200},
      {24, 24, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    OutDevice dev{};
    run_hpgl(c.width, c.height, [](OutDevice&) {}, &dev);
    EXPECT_EQ(dev.area_width, c.area_w);
    EXPECT_EQ(dev.area_height, c.area_h);
  }
}

TEST(HpglDevice, ZeroLengthWideSegmentIsASquare) {
  const std::string out = run_hpgl(190000, 126667, [](OutDevice& d) {
    Segment s{100, 200, 100, 200};
    d.draw_segments(d.state, 1, &s, 6, LINE_DATA, 0, 0);
  });
  // A segment without length has no direction, and dividing by its length would put "nan" in the
  // output. The width 6 is instead laid 3 units to each side of the mapped point (180,7320).
  EXPECT_EQ(out.find("nan"), std::string::npos);
  EXPECT_NE(out.find("PU;PA180,7320;\nPU;PA177,7323;PM0;PD,PA183,7323;PA183,7317;PA177,7317;\n"
                     "PM2;FP;EP;PU;"),
            std::string::npos);
}

// A call out of the drawing contract draws nothing, prints nothing and ends
// nothing: finish fails the hardcopy with a text that names the call.
TEST(HpglDevice, OutOfRangeValuesFailTheHardcopy) {
  // The order matters: the end of this test picks rows 0 and 5 by number.
  struct Case {
    std::function<void(OutDevice&)> call;
    const char* message;
  } cases[] = {
      {[](OutDevice& d) { d.draw_text(d.state, 0, 0, "x", 0, 2); },
       "bad text style 2 in hpglText\n"},
      {[](OutDevice& d) { d.draw_text(d.state, 0, 0, "x", 9, 0); },
       "bad justification type 9 in hpglText\n"},
      {[](OutDevice& d) {
         Segment s{};
         d.draw_segments(d.state, 1, &s, 0, LINE_DATA, 0, 8);
       },
       "out of range line color 8 in hpglLine\n"},
      {[](OutDevice& d) {
         Segment s{};
         d.draw_segments(d.state, 1, &s, 0, LINE_DATA, 8, 0);
       },
       "out of range line style 8 in hpglLine\n"},
      {[](OutDevice& d) {
         Segment s{};
         d.draw_segments(d.state, 1, &s, 0, 3, 0, 0);
       },
       "unknown style 3 in hpglLine\n"},
      {[](OutDevice& d) { d.draw_mark(d.state, 0, 0, MARK_PIXEL, 0, -1); },
       "unknown color -1 in hpglDot\n"},
      {[](OutDevice& d) { d.draw_mark(d.state, 0, 0, MARK_SYMBOL, 8, 0); },
       "unknown marker type 8 in hpglDot\n"},
      {[](OutDevice& d) { d.draw_mark(d.state, 0, 0, 3, 0, 0); },
       "unknown marker style 3 in hpglDot\n"},
  };
  vt::Finished clean;
  // An empty plot still has its set-up and closing commands; this text is what a refused call must
  // leave unchanged.
  const std::string empty = run_hpgl(190000, 126667, [](OutDevice&) {}, nullptr, &clean);
  EXPECT_TRUE(clean.ok);
  EXPECT_EQ(clean.error, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    vt::Finished said;
    testing::internal::CaptureStdout();
    const std::string out = run_hpgl(190000, 126667, c.call, nullptr, &said);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(said.ok);
    EXPECT_EQ(said.error, c.message);
    EXPECT_EQ(out, empty) << "the refused call wrote something";
  }
  // The first fault is the one told; the calls around it still draw.
  vt::Finished said;
  const std::string out = run_hpgl(190000, 126667, [&](OutDevice& d) {
    d.draw_text(d.state, 0, 0, "before", 0, TEXT_AXIS);
    // Two different faults, with a good label before and after, so the message shows which fault
    // was kept and the labels show that drawing went on.
    cases[0].call(d);
    cases[5].call(d);
    d.draw_text(d.state, 0, 0, "after", 0, TEXT_AXIS);
  }, nullptr, &said);
  EXPECT_EQ(said.error, cases[0].message);
  EXPECT_NE(out.find("LBbefore\003;"), std::string::npos);
  EXPECT_NE(out.find("LBafter\003;"), std::string::npos);
}

}  // namespace
