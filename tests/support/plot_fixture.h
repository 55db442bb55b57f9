// Fixture for the rendering tests: the parameter table on a private X
// server, a recording device inside a PlotWin, data sets filled directly and
// the segment buffer sized for them.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "input/reader.h"
#include "params/params.h"
#include "plot/plot.h"
#include "tests/support/harness.h"
#include "tests/support/recording_device.h"

namespace vt {

struct Pt {
  double x, y;
};

class PlotFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    disp = srv_.open();
    ASSERT_NE(disp, nullptr);
    InitSets();
    // The core fonts' metrics, which the drawing tests expect.
    param_reset("CoreFonts", "on");
    use_device({});
  }
  void TearDown() override {
    if (disp) XCloseDisplay(disp);
    disp = nullptr;
  }

  void use_device(const DeviceGeometry& g, bool counting_only = false) {
    rec_ = std::make_unique<RecordingDevice>(g, counting_only);
    rec_->attach(&wi.device);
  }
  RecordingDevice& rec() { return *rec_; }

  void set(const char* name, const char* value) { param_reset(name, value); }

  // A plot area and user box given directly, with the transform they imply.
  void box(int left, int top, int right, int bottom, double lo_x, double lo_y, double hi_x,
           double hi_y) {
    wi.plot_left = left;
    wi.plot_top = top;
    wi.plot_right = right;
    wi.plot_bottom = bottom;
    wi.user_lo_x = wi.limit_lo_x = lo_x;
    wi.user_lo_y = wi.limit_lo_y = lo_y;
    wi.user_hi_x = wi.limit_hi_x = hi_x;
    wi.user_hi_y = wi.limit_hi_y = hi_y;
    wi.x_units_per_pixel = (hi_x - lo_x) / (right - left);
    wi.y_units_per_pixel = (hi_y - lo_y) / (bottom - top);
  }
  // Data space 0..100 on device 0..100 (y downward): a value v lands on
  // device x = v and device y = 100 - v.
  void unit_box() { box(0, 0, 100, 100, 0, 0, 100, 100); }

  void limits(double lo_x, double lo_y, double hi_x, double hi_y) {
    wi.limit_lo_x = lo_x;
    wi.limit_lo_y = lo_y;
    wi.limit_hi_x = hi_x;
    wi.limit_hi_y = hi_y;
  }

  // Appends a run to a set and keeps the segment buffer as long as the
  // longest run, as start-up does.
  PointRun* add_run(int set, const std::vector<Pt>& pts) {
    auto& xs = values_.emplace_back();
    auto& ys = values_.emplace_back();
    for (const Pt& p : pts) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
    auto& run = runs_.emplace_back();
    run.count = run.capacity = pts.size();
    run.x = xs.data();
    run.y = ys.data();
    run.next = nullptr;
    PointRun** tail = &PlotData[set].runs;
    while (*tail) tail = &(*tail)->next;
    *tail = &run;
    if (pts.size() > segbuf_.size()) segbuf_.resize(pts.size());
    segment_space.data = segbuf_.data();
    segment_space.size = segbuf_.size();
    return &run;
  }
  void name_set(int set, const std::string& name) {
    SetName(set, name.c_str());
  }

  PlotWin wi{};

 private:
  XServer srv_;
  std::unique_ptr<RecordingDevice> rec_;
  std::deque<std::vector<double>> values_;
  std::deque<PointRun> runs_;
  std::vector<Segment> segbuf_;
};

}  // namespace vt
