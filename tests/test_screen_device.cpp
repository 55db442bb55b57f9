// The X11 screen device, checked by reading back what it draws on a private
// server.
#include <gtest/gtest.h>

#include "tests/support/capture.h"
#include "tests/support/harness.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "devices/vorlinX.h"
#include "devices/vorlinX_internal.h"
#include "params/params.h"

namespace {

std::vector<XErrorEvent> x_errors;

int record_error(Display*, XErrorEvent* ev) {
  x_errors.push_back(*ev);
  return 0;
}

constexpr int kWidth = 640, kHeight = 480;
constexpr unsigned long kBackground = 0x808080;   // grey, unlike any default colour

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;   // inclusive; empty when right < left
  bool empty() const { return right < left; }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "[" << b.left << "," << b.top << " .. " << b.right << "," << b.bottom << "]";
}

bool operator==(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A read-back of a window rectangle.
class Image {
 public:
  Image(Display* d, Window w, int x, int y, int width, int height)
      : x_(x), y_(y), w_(width), h_(height) {
    XSync(d, False);
    img_ = XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
  }
  ~Image() {
    if (img_) XDestroyImage(img_);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  bool ok() const { return img_ != nullptr; }
  // Window coordinates.
  unsigned long at(int x, int y) const { return XGetPixel(img_, x - x_, y - y_); }
  // Bounding box of every pixel that is not the background.
  Box ink() const {
    Box b{w_ + x_, h_ + y_, x_ - 1, y_ - 1};
    for (int y = y_; y < y_ + h_; y++)
      for (int x = x_; x < x_ + w_; x++)
        if (at(x, y) != kBackground) {
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y);
        }
    if (b.right < b.left) return Box{};
    return b;
  }

 private:
  XImage* img_ = nullptr;
  int x_, y_, w_, h_;
};

class ScreenDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    disp = srv_.open();
    ASSERT_NE(disp, nullptr);
    XSetErrorHandler(record_error);
    InitSets();
    // The core fonts' metrics, which the drawing tests expect.
    param_reset("CoreFonts", "on");
  }

  void TearDown() override {
    if (dev_.state) vt::finish_device(dev_);
    if (disp) XCloseDisplay(disp);
    disp = nullptr;
  }

  // A plain window on a server without a window manager, mapped and exposed,
  // with its device record filled.
  void open_window() {
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = kBackground;
    attrs.event_mask = ExposureMask | StructureNotifyMask;
    win_ = XCreateWindow(disp, RootWindow(disp, screen), 0, 0, kWidth, kHeight, 0,
                         screen_look.depth, InputOutput, screen_look.vis,
                         CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    XMapWindow(disp, win_);
    bool mapped = false, exposed = false;
    vt::wait_until([&] {
      while (XPending(disp) > 0) {
        XEvent ev;
        XNextEvent(disp, &ev);
        if (ev.type == MapNotify) mapped = true;
        if (ev.type == Expose) exposed = true;
      }
      return mapped && exposed;
    }, 10);
    ASSERT_TRUE(mapped && exposed);
    set_X(win_, 0, &dev_);
    dev_.area_width = kWidth;
    dev_.area_height = kHeight;
  }

  // Opens the window and runs the one-time set-up, after the test has set
  // whatever parameters it needs.
  void start() {
    open_window();
    dev_.start_picture(dev_.state, 0);
  }

  void clear() {
    XClearWindow(disp, win_);
    XSync(disp, False);
  }

  void hline(int x0, int x1, int y, int width, int style, int appearance, int color) {
    Segment s{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y),
              static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y)};
    dev_.draw_segments(dev_.state, 1, &s, width, style, appearance, color);
  }

  vt::XServer srv_{kWidth, kHeight, 24};
  Window win_ = 0;
  OutDevice dev_{};
};

// Whether offset i along a line lies in an "on" run of the dash list; X
// alternates on and off through the list, repeating it.
bool dash_on(int i, const std::vector<int>& dashes) {
  if (dashes.empty()) return true;
  bool on = true;
  for (size_t k = 0;; k = (k + 1) % dashes.size()) {
    if (i < dashes[k]) return on;
    i -= dashes[k];
    on = !on;
  }
}

TEST_F(ScreenDevice, SetXFillsTheRecordFromTheLoadedFonts) {
  open_window();
  EXPECT_EQ(dev_.flags, DEVICE_COLOR);
  EXPECT_EQ(dev_.border_pad, 2);
  EXPECT_EQ(dev_.axis_pad, 10);
  EXPECT_EQ(dev_.tick_length, 5);
  EXPECT_EQ(dev_.legend_pad, 0);
  EXPECT_EQ(dev_.max_segments, 1000);
  EXPECT_EQ(dev_.draw_text, &text_X);
  EXPECT_EQ(dev_.draw_segments, &seg_X);
  EXPECT_EQ(dev_.draw_mark, &dot_X);
  EXPECT_EQ(dev_.finish, &finish_X);
  EXPECT_EQ(dev_.start_picture, &start_picture_X);
  ASSERT_NE(dev_.state, nullptr);
  EXPECT_EQ(static_cast<XDeviceState*>(dev_.state)->win, win_);

  XFontStruct* label = param_font("LabelFont");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(dev_.axis_char_width, XTextWidth(label, "8", 1));
  EXPECT_EQ(dev_.axis_char_height, label->max_bounds.ascent + label->max_bounds.descent);
  XFontStruct* title = param_font("TitleFont");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(dev_.title_char_width, XTextWidth(title, "8", 1));
  EXPECT_EQ(dev_.title_char_height, title->max_bounds.ascent + title->max_bounds.descent);
  // The two defaults are different sizes; a mix-up shows here.
  EXPECT_GT(dev_.title_char_height, dev_.axis_char_height);

  // A fresh record per window: the state is not shared.
  OutDevice other{};
  set_X(win_ + 1, 0, &other);
  EXPECT_NE(other.state, dev_.state);
  EXPECT_EQ(static_cast<XDeviceState*>(other.state)->win, win_ + 1);
  EXPECT_TRUE(vt::finish_device(other).ok);
}

TEST_F(ScreenDevice, ColourFlagFollowsScreenDepth) {
  const struct {
    int depth;
    int flags;
  } cases[] = {{24, DEVICE_COLOR}, {8, DEVICE_COLOR}, {4, DEVICE_COLOR}, {3, 0}, {1, 0}};
  for (const auto& c : cases) {
    screen_look.depth = c.depth;
    OutDevice d{};
    set_X(RootWindow(disp, screen), 0, &d);
    EXPECT_EQ(d.flags, c.flags) << "depth " << c.depth;
    vt::finish_device(d);
  }
}

// The ink of a justified string lies where the justification says, relative
// to its anchor, for both fonts and for strings with and without descenders.
TEST_F(ScreenDevice, TextInkBoxSitsOnItsAnchorForEveryJustification) {
  start();
  // How far left of / above the anchor the box starts: 0 none, 1 half, 2 whole.
  const struct {
    int just, kx, ky;
  } cases[] = {
      {JUST_CENTER, 1, 1},       {JUST_LEFT_CENTER, 0, 1},  {JUST_LEFT_UPPER, 0, 0},
      {JUST_CENTER_UPPER, 1, 0}, {JUST_RIGHT_UPPER, 2, 0},  {JUST_RIGHT_CENTER, 2, 1},
      {JUST_RIGHT_LOWER, 2, 2},  {JUST_CENTER_LOWER, 1, 2}, {JUST_LEFT_LOWER, 0, 2},
  };
  const char* const texts[] = {"HIX", "gyp", "Wg8 (7)"};
  const int x = 320, y = 240;
  for (int style : {TEXT_AXIS, TEXT_TITLE}) {
    XFontStruct* font = param_font(style == TEXT_TITLE ? "TitleFont" : "LabelFont");
    ASSERT_NE(font, nullptr);
    for (const char* text : texts) {
      int dir, asc, desc;
      XCharStruct ov;
      XTextExtents(font, text, static_cast<int>(strlen(text)), &dir, &asc, &desc, &ov);
      const int w = ov.rbearing - ov.lbearing, h = ov.ascent + ov.descent;
      for (const auto& c : cases) {
        clear();
        dev_.draw_text(dev_.state, x, y, text, c.just, style);
        Image img(disp, win_, 0, 0, kWidth, kHeight);
        ASSERT_TRUE(img.ok());
        const int tx = x - (c.kx == 0 ? 0 : c.kx == 1 ? w / 2 : w);
        const int ty = y - (c.ky == 0 ? 0 : c.ky == 1 ? h / 2 : h);
        // The string is drawn from tx, so its ink starts one left bearing on.
        const Box want{tx + ov.lbearing, ty, tx + ov.lbearing + w - 1, ty + h - 1};
        EXPECT_EQ(img.ink(), want)
            << "text \"" << text << "\" just " << c.just << " style " << style;
      }
    }
  }
}

TEST_F(ScreenDevice, TextIsDrawnInTheForegroundColour) {
  param_set("Foreground", PARAM_PIXEL, "blue");
  start();
  dev_.draw_text(dev_.state, 100, 100, "HIX", JUST_LEFT_UPPER, TEXT_AXIS);
  Image img(disp, win_, 0, 0, 300, 200);
  const Box b = img.ink();
  ASSERT_FALSE(b.empty());
  for (int yy = b.top; yy <= b.bottom; yy++)
    for (int xx = b.left; xx <= b.right; xx++) {
      const unsigned long p = img.at(xx, yy);
      ASSERT_TRUE(p == kBackground || p == 0x0000ff) << std::hex << p;
    }
}

// With Xft the ink of every justification sits on its anchor as the core
// fonts' does (anti-aliased edges count as ink), in blends of the
// foreground over the background, and the cells follow the Xft font.
TEST_F(ScreenDevice, XftTextSitsOnItsAnchorInTheForegroundColour) {
  param_reset("CoreFonts", "off");
  param_set("Foreground", PARAM_PIXEL, "blue");
  start();
  // The cells of "helvetica-12" at 12 pixels, measured on the Xft font.
  EXPECT_GT(dev_.axis_char_width, 0);
  EXPECT_GT(dev_.title_char_height, dev_.axis_char_height);
  EXPECT_LE(std::abs(dev_.axis_char_height - 14), 3);

  const struct {
    int just, kx, ky;   // 0: the box starts at the anchor, 1: centred on it, 2: ends there
  } cases[] = {
      {JUST_CENTER, 1, 1},       {JUST_LEFT_CENTER, 0, 1},  {JUST_LEFT_UPPER, 0, 0},
      {JUST_CENTER_UPPER, 1, 0}, {JUST_RIGHT_UPPER, 2, 0},  {JUST_RIGHT_CENTER, 2, 1},
      {JUST_RIGHT_LOWER, 2, 2},  {JUST_CENTER_LOWER, 1, 2}, {JUST_LEFT_LOWER, 0, 2},
  };
  const int x = 320, y = 240;
  auto on_anchor = [](int lo, int hi, int at, int k) {
    if (k == 0) return std::abs(lo - at) <= 1;
    if (k == 2) return std::abs(hi + 1 - at) <= 1;
    return std::abs((lo + hi + 1) / 2 - at) <= 1;
  };
  for (int style : {TEXT_AXIS, TEXT_TITLE})
    for (const char* text : {"HIX", "gyp \u00b0C", "\u03a9\u03bc \u0416\u044b"})
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(text) + " just " + std::to_string(c.just) + " style " +
                     std::to_string(style));
        clear();
        dev_.draw_text(dev_.state, x, y, text, c.just, style);
        Image img(disp, win_, 0, 0, kWidth, kHeight);
        ASSERT_TRUE(img.ok());
        const Box b = img.ink();
        ASSERT_FALSE(b.empty());
        EXPECT_TRUE(on_anchor(b.left, b.right, x, c.kx)) << b;
        EXPECT_TRUE(on_anchor(b.top, b.bottom, y, c.ky)) << b;
        for (int yy = b.top; yy <= b.bottom; yy++)
          for (int xx = b.left; xx <= b.right; xx++) {
            const unsigned long p = img.at(xx, yy);
            // Grey 0x80 towards blue: red and green fall together.
            ASSERT_EQ((p >> 16) & 255, (p >> 8) & 255) << std::hex << p;
            ASSERT_GE(p & 255, (p >> 16) & 255) << std::hex << p;
          }
      }
}

// Centring places the ink box on the anchor, so a string with descenders has
// its baseline higher than one of capitals centred on the same point.
TEST_F(ScreenDevice, DescendersRaiseTheBaselineOfCentredText) {
  start();
  XFontStruct* font = param_font("LabelFont");
  auto baseline = [&](const char* text) {
    clear();
    dev_.draw_text(dev_.state, 200, 200, text, JUST_CENTER, TEXT_AXIS);
    Image img(disp, win_, 0, 0, 400, 400);
    int dir, asc, desc;
    XCharStruct ov;
    XTextExtents(font, text, static_cast<int>(strlen(text)), &dir, &asc, &desc, &ov);
    return img.ink().top + ov.ascent;
  };
  EXPECT_LT(baseline("gyp"), baseline("HIX"));
}

// One horizontal line per case, read back pixel by pixel along its length.
TEST_F(ScreenDevice, SegmentsUseTheDashListColourAndSolidityOfTheirStyle) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> params;   // set before the set-up
    int style, appearance, color;
    const char* pixel_param;                                   // the colour expected
    std::vector<int> dashes;                                   // empty: solid
  };
  const Case cases[] = {
      {"slot 2 default", {}, LINE_DATA, 2, 2, "2.Color", {4, 4}},
      {"slot 1 default", {}, LINE_DATA, 1, 0, "0.Color", {1, 1}},
      {"odd run count repeats", {}, LINE_DATA, 6, 5, "5.Color", {2, 2, 4}},
      {"one-run data slot still dashes", {{"3.Style", "1"}}, LINE_DATA, 3, 3, "3.Color", {1}},
      {"long one-run data slot", {{"7.Style", "00000"}}, LINE_DATA, 7, 1, "1.Color", {5}},
      {"appearance 0 is solid", {{"0.Style", "1100"}}, LINE_DATA, 0, 4, "4.Color", {}},
      {"empty data style draws solid", {{"4.Style", ""}}, LINE_DATA, 4, 2, "2.Color", {}},
      {"grid default", {}, LINE_GRID, 0, 0, "Foreground", {1, 1}},
      {"one-run grid is solid", {{"GridStyle", "1"}}, LINE_GRID, 0, 0, "Foreground", {}},
      {"grid dash list", {{"GridStyle", "111001"}}, LINE_GRID, 0, 0, "Foreground", {3, 2, 1}},
      {"zero default is solid", {}, LINE_ZERO, 0, 0, "ZeroColor", {}},
      {"zero dash list", {{"ZeroStyle", "1100"}, {"ZeroColor", "yellow"}}, LINE_ZERO, 0, 0,
       "ZeroColor", {2, 2}},
      // The arguments are ignored for grid and zero lines.
      {"grid ignores arguments", {{"GridStyle", "1"}}, LINE_GRID, 3, 5, "Foreground", {}},
  };
  // Slot styles are read once, at the set-up, so they are all set up front
  // (no two cases share a slot); grid and zero parameters are read at every
  // call and are set case by case, in order.
  for (const Case& c : cases)
    for (const auto& [name, text] : c.params)
      if (name[0] >= '0' && name[0] <= '9') param_set(name, PARAM_STYLE, text);
  start();
  const int x0 = 20, x1 = 420, y = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, text] : c.params)
      if (!(name[0] >= '0' && name[0] <= '9'))
        param_set(name, std::string(name) == "ZeroColor" ? PARAM_PIXEL : PARAM_STYLE, text);
    clear();
    hline(x0, x1, y, 0, c.style, c.appearance, c.color);
    const unsigned long want = param_pixel(c.pixel_param);
    Image img(disp, win_, 0, 0, kWidth, 200);
    std::string got, expect;
    for (int x = x0; x < x1; x++) {
      got += img.at(x, y) == want ? '1' : img.at(x, y) == kBackground ? '0' : '?';
      expect += dash_on(x - x0, c.dashes) ? '1' : '0';
    }
    EXPECT_EQ(got, expect);
    // A thin line covers one row only.
    EXPECT_EQ(img.ink(), (Box{x0, y, img.ink().right, y}));
  }
  XSync(disp, False);
  EXPECT_TRUE(x_errors.empty());
}

TEST_F(ScreenDevice, SlotColoursComeFromTheColourParameters) {
  param_set("6.Color", PARAM_PIXEL, "#123456");
  start();
  char name[16];
  for (int n = 0; n < 8; n++) {
    std::snprintf(name, sizeof name, "%d.Color", n);
    EXPECT_EQ(AllAttrs[n].pixel, param_pixel(name)) << name;
  }
  // On a true-colour screen the allocated pixels are the colours themselves.
  EXPECT_EQ(AllAttrs[0].pixel, 0xff0000u);
  EXPECT_EQ(AllAttrs[2].pixel, 0x0000ffu);
  EXPECT_EQ(AllAttrs[6].pixel, 0x123456u);
  // Changing a slot colour after the set-up does not reach the screen.
  param_set("6.Color", PARAM_PIXEL, "white");
  dev_.start_picture(dev_.state, 0);
  hline(10, 50, 20, 0, LINE_DATA, 0, 6);
  Image img(disp, win_, 0, 0, 100, 40);
  EXPECT_EQ(img.at(30, 20), 0x123456u);
}

TEST_F(ScreenDevice, LineWidthComesFromTheParameterForGridAndZeroLines) {
  const struct {
    int style, width_arg;
    const char* param;
    const char* value;
    int rows;
  } cases[] = {
      {LINE_DATA, 3, nullptr, nullptr, 3},
      {LINE_DATA, 0, nullptr, nullptr, 1},
      {LINE_GRID, 0, "GridSize", "3", 3},
      {LINE_GRID, 5, "GridSize", "0", 1},
      {LINE_ZERO, 0, "ZeroWidth", "5", 5},
      {LINE_ZERO, 7, "ZeroWidth", "1", 1},
  };
  param_set("GridStyle", PARAM_STYLE, "1");
  start();
  for (const auto& c : cases) {
    if (c.param) param_set(c.param, PARAM_INT, c.value);
    clear();
    hline(20, 200, 100, c.width_arg, c.style, 0, 2);
    Image img(disp, win_, 0, 0, 300, 200);
    const Box b = img.ink();
    EXPECT_EQ(b.bottom - b.top + 1, c.rows) << "style " << c.style << " width " << c.width_arg;
  }
}

// Exact pixels of each marker around its hot spot: the shape comes from the
// type slot, the colour from the colour slot.
TEST_F(ScreenDevice, MarkersPaintExactlyTheirBitmaps) {
  struct Case {
    const char* what;
    int style, type, color;
    int cx, cy;                 // bitmap pixel placed on the point
    unsigned char rows[8];
  };
  const Case cases[] = {
      {"pixel", MARK_PIXEL, 0, 1, 0, 0, {0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"dot", MARK_DOT, 0, 3, 4, 4, {0x00, 0x3C, 0x7E, 0x7E, 0x7E, 0x7E, 0x3C, 0x00}},
      {"filled square", MARK_SYMBOL, 0, 2, 3, 3, {0x00, 0x00, 0x1C, 0x1C, 0x1C, 0x00, 0x00, 0x00}},
      {"hollow square", MARK_SYMBOL, 1, 0, 3, 3, {0x00, 0x3E, 0x22, 0x22, 0x22, 0x3E, 0x00, 0x00}},
      {"circle", MARK_SYMBOL, 2, 7, 3, 3, {0x00, 0x1C, 0x36, 0x22, 0x36, 0x1C, 0x00, 0x00}},
      {"cross", MARK_SYMBOL, 3, 4, 3, 3, {0x00, 0x22, 0x14, 0x08, 0x14, 0x22, 0x00, 0x00}},
      {"diamond", MARK_SYMBOL, 4, 5, 3, 3, {0x00, 0x08, 0x14, 0x22, 0x14, 0x08, 0x00, 0x00}},
      {"stacked squares", MARK_SYMBOL, 5, 6, 3, 3, {0x00, 0x1C, 0x14, 0x1C, 0x14, 0x1C, 0x00, 0x00}},
      {"dotted circle", MARK_SYMBOL, 6, 1, 3, 3, {0x00, 0x1C, 0x2A, 0x36, 0x2A, 0x1C, 0x00, 0x00}},
      {"hourglass", MARK_SYMBOL, 7, 2, 3, 3, {0x00, 0x3E, 0x1C, 0x08, 0x1C, 0x3E, 0x00, 0x00}},
  };
  start();
  const int px = 100, py = 80;
  for (const Case& c : cases) {
    clear();
    dev_.draw_mark(dev_.state, px, py, c.style, c.type, c.color);
    Image img(disp, win_, 0, 0, 200, 160);
    std::string got, want;
    for (int r = -2; r < 10; r++) {
      for (int col = -2; col < 10; col++) {
        const unsigned long p = img.at(px - c.cx + col, py - c.cy + r);
        got += p == AllAttrs[c.color].pixel ? '#' : p == kBackground ? '.' : '?';
        const bool set = r >= 0 && r < 8 && col >= 0 && col < 8 && ((c.rows[r] >> col) & 1);
        want += set ? '#' : '.';
      }
      got += '\n';
      want += '\n';
    }
    EXPECT_EQ(got, want) << c.what;
    // Nothing is painted outside the bitmap either.
    const Box b = img.ink();
    EXPECT_GE(b.left, px - c.cx) << c.what;
    EXPECT_LE(b.right, px - c.cx + 7) << c.what;
  }
  // An unknown mark style draws nothing.
  clear();
  dev_.draw_mark(dev_.state, px, py, 3, 0, 0);
  EXPECT_TRUE(Image(disp, win_, 0, 0, 200, 160).ink().empty());
}

// A picture started on a pixmap is drawn there and not on the window, and
// the markers the device knew the window to show are not taken to show
// there (nor on the window again after a picture of its own begins).
TEST_F(ScreenDevice, PicturesStartOnTheTargetTheyAreGiven) {
  start();
  const MarkPoint at{100, 80};
  auto mark = [&] { dev_.draw_marks(dev_.state, 1, &at, MARK_SYMBOL, 0, 2); };
  auto marked = [&](Drawable d) {
    XSync(disp, False);
    XImage* img = XGetImage(disp, d, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    const bool shown = XGetPixel(img, 0, 0) == AllAttrs[2].pixel;
    XDestroyImage(img);
    return shown;
  };
  mark();
  ASSERT_TRUE(marked(win_));

  const Pixmap pm = XCreatePixmap(disp, win_, kWidth, kHeight, 24);
  GC gc = XCreateGC(disp, pm, 0, nullptr);
  XSetForeground(disp, gc, kBackground);
  XFillRectangle(disp, pm, gc, 0, 0, kWidth, kHeight);
  clear();
  dev_.start_picture(dev_.state, pm);
  mark();
  EXPECT_TRUE(marked(pm));
  EXPECT_FALSE(marked(win_));

  dev_.start_picture(dev_.state, 0);
  mark();
  EXPECT_TRUE(marked(win_));
  XFreeGC(disp, gc);
  XFreePixmap(disp, pm);
}

// A style with more runs than a slot holds keeps its first 52, without
// spilling into the fields after the dash list; runs too long for a byte
// still give a valid, non-zero dash.
TEST_F(ScreenDevice, OversizedStylesAreCutToFit) {
  std::string many;
  for (int i = 0; i < 40; i++) many += "10";   // 80 runs of 1
  param_set("3.Style", PARAM_STYLE, many.c_str());
  param_set("GridStyle", PARAM_STYLE, (many + "11").c_str());
  param_set("5.Style", PARAM_STYLE, (std::string(300, '1') + "0" + std::string(256, '1')).c_str());
  param_set("3.Color", PARAM_PIXEL, "cyan");
  start();

  EXPECT_EQ(AllAttrs[3].dash_count, MAX_DASHES);
  for (int i = 0; i < AllAttrs[3].dash_count; i++) EXPECT_EQ(AllAttrs[3].dashes[i], 1) << i;
  EXPECT_EQ(AllAttrs[3].pixel, param_pixel("3.Color"));
  EXPECT_NE(AllAttrs[3].mark_bitmap, static_cast<Pixmap>(None));
  EXPECT_EQ(AllAttrs[4].dash_count, 2);   // the neighbour slot is untouched

  // However the table reads runs too long for a byte, the slot holds only
  // dashes the server accepts.
  ASSERT_GT(AllAttrs[5].dash_count, 0);
  for (int i = 0; i < AllAttrs[5].dash_count; i++) EXPECT_NE(AllAttrs[5].dashes[i], 0) << i;

  hline(20, 420, 100, 0, LINE_DATA, 3, 3);
  hline(20, 420, 120, 0, LINE_DATA, 5, 3);
  hline(20, 420, 140, 0, LINE_GRID, 0, 0);
  Image img(disp, win_, 0, 0, kWidth, 200);
  for (int x = 20; x < 60; x++) {
    EXPECT_EQ(img.at(x, 100) == AllAttrs[3].pixel, (x - 20) % 2 == 0) << x;
    EXPECT_EQ(img.at(x, 140) == param_pixel("Foreground"), (x - 20) % 2 == 0) << x;
  }
  EXPECT_EQ(img.at(20, 120), AllAttrs[3].pixel);
  XSync(disp, False);
  EXPECT_TRUE(x_errors.empty());
}

// Drawing reuses three contexts and sends one drawing request per batch.
TEST_F(ScreenDevice, ContextsAreMadeOnceAndBatchesGoInOneRequest) {
  start();
  XFontStruct* label = param_font("LabelFont");
  XFontStruct* title = param_font("TitleFont");
  GC t = textGC(win_, label);
  EXPECT_EQ(textGC(win_, title), t);
  GC s = segGC(win_, 1, LineSolid, 0, nullptr, 0);
  const char d[] = {2, 3};
  EXPECT_EQ(segGC(win_, 2, LineOnOffDash, 4, d, 2), s);
  GC m = dotGC(win_, 1, None, 0, 0);
  EXPECT_EQ(dotGC(win_, 2, AllAttrs[0].mark_bitmap, 5, 5), m);
  EXPECT_NE(t, s);
  EXPECT_NE(s, m);

  // A full batch of short vertical ticks, every one of which must appear.
  std::vector<Segment> segs;
  for (int i = 0; i < dev_.max_segments; i++) {
    const auto x = static_cast<std::int16_t>(10 + (i % 200) * 3);
    const auto y = static_cast<std::int16_t>(10 + (i / 200) * 20);
    segs.push_back({x, y, x, static_cast<std::int16_t>(y + 5)});
  }
  // The first batch also sets the clip rectangle; later ones keep it.
  dev_.draw_segments(dev_.state, static_cast<int>(segs.size()), segs.data(), 0, LINE_DATA, 2, 1);
  clear();
  XSync(disp, False);
  const unsigned long before = XNextRequest(disp);
  dev_.draw_segments(dev_.state, static_cast<int>(segs.size()), segs.data(), 0, LINE_DATA, 2, 1);
  // At most the context change, its dash list and the drawing itself.
  EXPECT_LE(XNextRequest(disp) - before, 3u);
  Image img(disp, win_, 0, 0, kWidth, kHeight);
  int missing = 0;
  for (const Segment& sg : segs)
    if (img.at(sg.x1, sg.y1) != AllAttrs[1].pixel) missing++;
  EXPECT_EQ(missing, 0);
  XSync(disp, False);
  EXPECT_TRUE(x_errors.empty());
}

}  // namespace
