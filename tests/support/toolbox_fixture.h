// Fixture for the widget tests: the toolbox on a private X server in the
// "fixed" font, black on white, with a 400x200 parent window for the
// widgets, made but not yet mapped.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include "xtb/xtb.h"

namespace vt {

class ToolboxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    d = srv.open();
    ASSERT_NE(d, nullptr);
    int s = DefaultScreen(d);
    font = XLoadQueryFont(d, "fixed");
    ASSERT_NE(font, nullptr);
    fg = BlackPixel(d, s);
    bg = WhitePixel(d, s);
    xtb_init(d, s, fg, bg, font);
    parent = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, 400, 200, 0, bg, bg);
  }

  XServer srv;
  Display* d = nullptr;
  XFontStruct* font = nullptr;
  unsigned long fg = 0, bg = 0;
  Window parent = 0;
};

}  // namespace vt
