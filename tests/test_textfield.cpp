// The text input field on a private X server: geometry, limits, edits that
// repaint only their cell, keys to the owner's callback, focus and its trace.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/toolbox_fixture.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <vector>

#include "xtb/xtb.h"

namespace {

struct Key {
  Window win;
  int ch;
  std::string text;
  void* info;
};
std::vector<Key> keys;
xtb_hret key_result = XTB_CLAIMED;

xtb_hret record_key(Window win, int ch, char* text, void* info) {
  keys.push_back({win, ch, text, info});
  std::strcpy(text, "scribbled");   // must not reach the field
  return key_result;
}

// Appends what it gets, as an owner would.
xtb_hret append_key(Window win, int ch, char*, void*) {
  xtb_ti_ins(win, ch);
  return XTB_CLAIMED;
}

class TextField : public vt::ToolboxFixture {
 protected:
  void SetUp() override {
    keys.clear();
    key_result = XTB_CLAIMED;
    ToolboxFixture::SetUp();
    if (HasFatalFailure()) return;
    XSelectInput(d, parent, ExposureMask);
    XMapWindow(d, parent);
    wait_mapped(parent);
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
  }

  void wait_mapped(Window w) {
    vt::wait_until([&] {
      XWindowAttributes a;
      return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }, 5);
  }

  // Dispatches events until the condition holds (or a deadline passes);
  // every event dispatched is kept in served.
  template <typename Cond>
  bool pump_until(Cond cond, double timeout = 5) {
    return vt::wait_until([&] {
      XSync(d, False);
      while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        xtb_dispatch(&ev);
        served.push_back(ev);
      }
      return cond();
    }, timeout, 0.01);
  }
  // Whether an event of the type, for the window (and of the detail, for a
  // focus event), has been dispatched.
  bool was_served(int type, Window w, int detail = -1) {
    for (const XEvent& ev : served)
      if (ev.type == type && ev.xany.window == w && (detail < 0 || ev.xfocus.detail == detail))
        return true;
    return false;
  }
  std::vector<XEvent> served;

  XtbFrame field(const char* text, int maximum, XtbKeyFn fn = record_key,
                 void* info = nullptr) {
    XtbFrame f{};
    xtb_ti_new(parent, text, maximum, fn, info, &f);
    if (f.win) {
      XMoveWindow(d, f.win, 20, 20);
      wait_mapped(f.win);
      // Drawn once its cursor shows (a text wider than the field hides it).
      if (cursor_x(text) < static_cast<int>(f.width) - 4)
        pump_until([&] { return pixel(f.win, cursor_x(text), 5) == fg; });
      else
        pump_until([&] { return was_served(Expose, f.win); });
    }
    return f;
  }

  std::string text_of(Window w) {
    char buf[XTB_TI_BUFSIZE];
    xtb_ti_get(w, buf, sizeof buf, nullptr);
    return buf;
  }
  int width(const std::string& s) { return XTextWidth(font, s.c_str(), static_cast<int>(s.size())); }
  int cursor_x(const char* text) { return width(text ? text : "") + 3; }

  unsigned long pixel(Window w, int x, int y) { return vt::get_pixel(d, w, x, y); }
  std::vector<unsigned long> image(Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    std::vector<unsigned long> px;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) px.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    return px;
  }
  // Width of the cursor: the run of foreground columns at its place.
  int cursor_width(Window w, const std::string& text) {
    int x = width(text) + 3, n = 0;
    while (pixel(w, x + n, 5) == fg) n++;
    return n;
  }

  XKeyEvent key_event(Window w, KeySym sym) {
    XKeyEvent k{};
    k.type = KeyPress;
    k.display = d;
    k.window = w;
    k.root = DefaultRootWindow(d);
    k.same_screen = True;
    k.keycode = XKeysymToKeycode(d, sym);
    return k;
  }
};

TEST_F(TextField, GeometryAndLimits) {
  XtbFrame f = field(nullptr, 10);
  ASSERT_NE(f.win, 0u);
  const unsigned w8 = static_cast<unsigned>(XTextWidth(font, "8", 1));
  const unsigned w = 10 * w8 + 4, h = static_cast<unsigned>(font->ascent + font->descent + 5);
  Window root;
  int x, y;
  unsigned ww, hh, bw, dep;
  XGetGeometry(d, f.win, &root, &x, &y, &ww, &hh, &bw, &dep);
  EXPECT_EQ(ww, w);
  EXPECT_EQ(hh, h);
  EXPECT_EQ(bw, 2u);
  EXPECT_EQ(f.width, w + 4);
  EXPECT_EQ(f.height, h + 4);
  EXPECT_EQ(f.x, 0);
  EXPECT_EQ(f.y, 0);

  for (int i = 0; i < 9; i++) EXPECT_EQ(xtb_ti_ins(f.win, 'a' + i), 1) << i;
  EXPECT_EQ(xtb_ti_ins(f.win, 'z'), 0);
  EXPECT_EQ(text_of(f.win), "abcdefghi");
  EXPECT_EQ(xtb_ti_set(f.win, "0123456789", nullptr), 0);
  EXPECT_EQ(text_of(f.win), "abcdefghi");
  EXPECT_EQ(xtb_ti_set(f.win, "012345678", nullptr), 1);
  EXPECT_EQ(text_of(f.win), "012345678");
  EXPECT_EQ(xtb_ti_set(f.win, nullptr, nullptr), 1);
  EXPECT_EQ(text_of(f.win), "");
  EXPECT_EQ(xtb_ti_dch(f.win), 0);

  XtbFrame too_big = field("x", 1024);
  EXPECT_EQ(too_big.win, 0u);
  XtbFrame biggest = field("x", 1023);
  EXPECT_NE(biggest.win, 0u);
}

TEST_F(TextField, InitialTextShowsAndIsNeverOverflowed) {
  XtbFrame f = field("hello", 20);
  EXPECT_EQ(text_of(f.win), "hello");
  EXPECT_EQ(cursor_width(f.win, "hello"), 1);
  EXPECT_EQ(pixel(f.win, cursor_x("hello") + 1, 5), bg);

  // Longer than the field: kept as given, appends refused until shorter.
  XtbFrame over = field("0123456789ab", 10);
  EXPECT_EQ(text_of(over.win), "0123456789ab");
  EXPECT_EQ(xtb_ti_ins(over.win, 'c'), 0);

  // Longer than the buffer: cut to it.
  const std::string huge(2000, 'q');
  XtbFrame cut{};
  xtb_ti_new(parent, huge.c_str(), 40, record_key, nullptr, &cut);
  ASSERT_NE(cut.win, 0u);
  EXPECT_EQ(text_of(cut.win), huge.substr(0, XTB_TI_BUFSIZE - 1));
  char small[4];
  xtb_ti_get(cut.win, small, sizeof small, nullptr);
  EXPECT_STREQ(small, "qqq");
}

TEST_F(TextField, EditsPaintTheSameAsAFullRedrawAndOnlyTheirCell) {
  XtbFrame edited = field("", 20, append_key);
  XtbFrame reference = field("", 20);
  XMoveWindow(d, reference.win, 20, 80);
  XSync(d, False);
  // A mark far right in the field, which a clear and redraw would wipe.
  GC gc = XCreateGC(d, edited.win, 0, nullptr);
  XSetForeground(d, gc, fg);
  XDrawPoint(d, edited.win, gc, 100, 4);
  for (const char* step : {"W", "Wi", "Wil", "Wi", "Wix", "Wi", "W", "", "g"}) {
    SCOPED_TRACE(step);
    std::string now = text_of(edited.win);
    std::string want = step;
    if (want.size() > now.size())
      ASSERT_EQ(xtb_ti_ins(edited.win, want.back()), 1);
    else
      ASSERT_EQ(xtb_ti_dch(edited.win), 1);
    ASSERT_EQ(xtb_ti_set(reference.win, step, nullptr), 1);
    XSync(d, False);
    EXPECT_EQ(text_of(edited.win), want);
    EXPECT_EQ(pixel(edited.win, 100, 4), fg) << "the whole field was repainted";
    auto a = image(edited.win), b = image(reference.win);
    XWindowAttributes wa;
    XGetWindowAttributes(d, edited.win, &wa);
    for (int y = 0; y < wa.height; y++)
      for (int x = 0; x < 60; x++)
        EXPECT_EQ(a[y * wa.width + x], b[y * wa.width + x]) << x << "," << y;
  }
  XFreeGC(d, gc);
}

// A field for names holds a whole name of the buffer's 1023 bytes, however
// narrow it is, and shows the end where the cursor is: the same pixels as a
// wide field showing just that end.
TEST_F(TextField, AScrollingFieldHoldsAWholeNameAndShowsItsEnd) {
  XtbFrame f{};
  xtb_ti_new_scrolling(parent, nullptr, 10, record_key, nullptr, &f);
  ASSERT_NE(f.win, 0u);
  XtbFrame plain{};
  xtb_ti_new(parent, nullptr, 10, record_key, nullptr, &plain);
  EXPECT_EQ(f.width, plain.width);
  EXPECT_EQ(f.height, plain.height);
  xtb_ti_del(plain.win, nullptr);
  XMoveWindow(d, f.win, 20, 20);
  wait_mapped(f.win);
  pump_until([&] { return was_served(Expose, f.win); });
  XtbFrame reference = field("", 40);
  XMoveWindow(d, reference.win, 20, 80);
  const int inside = static_cast<int>(f.width) - 4;
  auto shown_end = [&](const std::string& text) {
    std::size_t from = 0;
    while (from < text.size() && width(text.substr(from)) > inside - 5) from++;
    return text.substr(from);
  };
  auto shows_end = [&] {
    const std::string text = text_of(f.win);
    EXPECT_EQ(xtb_ti_set(reference.win, shown_end(text).c_str(), nullptr), 1);
    XSync(d, False);
    auto a = image(f.win), b = image(reference.win);
    XWindowAttributes wa, wb;
    XGetWindowAttributes(d, f.win, &wa);
    XGetWindowAttributes(d, reference.win, &wb);
    for (int y = 0; y < wa.height - 3; y++)
      for (int x = 0; x < inside; x++)
        if (a[y * wa.width + x] != b[y * wb.width + x]) return false;
    return true;
  };

  std::string name;
  for (int i = 0; i < XTB_TI_BUFSIZE - 1; i++) {
    name += static_cast<char>('a' + i % 26);
    ASSERT_EQ(xtb_ti_ins(f.win, name.back()), 1) << i;
    if (i == 5 || i == 40) {
      EXPECT_TRUE(shows_end()) << i;
    }
  }
  EXPECT_EQ(xtb_ti_ins(f.win, 'z'), 0);
  EXPECT_EQ(text_of(f.win), name);
  EXPECT_TRUE(shows_end());
  for (int i = 0; i < 5; i++) ASSERT_EQ(xtb_ti_dch(f.win), 1);
  EXPECT_TRUE(shows_end());
  EXPECT_EQ(xtb_ti_set(f.win, (name + "z").c_str(), nullptr), 0);
  EXPECT_EQ(xtb_ti_set(f.win, "abc", nullptr), 1);
  EXPECT_TRUE(shows_end());
  EXPECT_EQ(xtb_ti_set(f.win, name.c_str(), nullptr), 1);
  EXPECT_EQ(text_of(f.win), name);
  EXPECT_TRUE(shows_end());
}

TEST_F(TextField, KeysReachTheCallbackOneCharacterAtATime) {
  int datum = 0;
  XtbFrame f = field("ab", 20, record_key, &datum);
  // One key that gives two characters, and one giving a byte above 127.
  XRebindKeysym(d, XK_F1, nullptr, 0, reinterpret_cast<const unsigned char*>("xy"), 2);
  XRebindKeysym(d, XK_F2, nullptr, 0, reinterpret_cast<const unsigned char*>("\xe9"), 1);
  XEvent ev{};
  ev.xkey = key_event(f.win, XK_F1);
  EXPECT_EQ(xtb_dispatch(&ev), XTB_CLAIMED);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].ch, 'x');
  EXPECT_EQ(keys[1].ch, 'y');
  EXPECT_EQ(keys[0].text, "ab");
  EXPECT_EQ(keys[1].text, "ab");   // the scribble went to a copy
  EXPECT_EQ(keys[0].win, f.win);
  EXPECT_EQ(keys[0].info, &datum);
  EXPECT_EQ(text_of(f.win), "ab");

  keys.clear();
  key_result = XTB_FINISHED;
  EXPECT_EQ(xtb_dispatch(&ev), XTB_FINISHED);
  EXPECT_EQ(keys.size(), 1u);   // the second character is not delivered

  keys.clear();
  ev.xkey = key_event(f.win, XK_F2);
  xtb_dispatch(&ev);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ch, static_cast<signed char>('\xe9'));

  keys.clear();
  ev.xkey = key_event(f.win, XK_Shift_L);   // no character
  EXPECT_EQ(xtb_dispatch(&ev), XTB_CLAIMED);
  EXPECT_TRUE(keys.empty());
  ev.type = KeyRelease;
  EXPECT_EQ(xtb_dispatch(&ev), XTB_UNCLAIMED);
}

TEST_F(TextField, HighlightFollowsThePointerAndAClickTakesTheFocus) {
  XtbFrame f = field("ab", 10);
  Window win = f.win;
  const int line_y = static_cast<int>(f.height) - 4 - 2;
  const int line_end = static_cast<int>(f.width) - 4 - 4 + 2;
  auto line_is = [&](unsigned long pix) {
    return pixel(win, 2, line_y) == pix && pixel(win, line_end, line_y) == pix &&
           pixel(win, line_end + 1, line_y) == bg && pixel(win, 1, line_y) == bg;
  };
  EXPECT_TRUE(line_is(bg));
  vt::move_pointer(d, win, 5, 5);
  EXPECT_TRUE(pump_until([&] { return line_is(fg); }));
  vt::move_pointer(d, parent, 5, 150);
  EXPECT_TRUE(pump_until([&] { return line_is(bg); }));

  // The focus trace is a debug trace, on standard error and only when asked
  // for (below): standard output may carry a plot.
  xtb_set_trace(true);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vt::click(d, win, 5, 5);
  bool thin = false;
  bool thick = pump_until([&] { return cursor_width(win, "ab") == 2; });
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(thick);
  EXPECT_NE(trace.find("NotifyNormal, detail = NotifyNonLinear\n"), std::string::npos) << trace;

  // Focus to the parent: the field loses it.
  testing::internal::CaptureStderr();
  XSetInputFocus(d, parent, RevertToParent, CurrentTime);
  thin = pump_until([&] { return cursor_width(win, "ab") == 1; });
  trace = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(thin);
  EXPECT_NE(trace.find("NotifyNormal, detail = NotifyAncestor\n"), std::string::npos) << trace;

  // Through PointerRoot and back to the parent with the pointer in the
  // field: X tells the field with detail NotifyPointer, which is traced but
  // leaves the cursor thin.
  testing::internal::CaptureStderr();
  served.clear();
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSetInputFocus(d, parent, RevertToParent, CurrentTime);
  EXPECT_TRUE(pump_until([&] { return was_served(FocusIn, win, NotifyPointer); }));
  trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("NotifyNormal, detail = NotifyPointer\n"), std::string::npos) << trace;
  EXPECT_EQ(cursor_width(win, "ab"), 1);

  xtb_set_trace(false);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vt::click(d, win, 5, 5);
  thick = pump_until([&] { return cursor_width(win, "ab") == 2; });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(thick);
}

TEST_F(TextField, DeleteGivesBackTheInfo) {
  int datum = 0;
  XtbFrame f = field("x", 10, record_key, &datum);
  void* info = nullptr;
  xtb_ti_get(f.win, nullptr, 0, &info);
  EXPECT_EQ(info, &datum);
  int other = 0;
  EXPECT_EQ(xtb_ti_set(f.win, "y", &other), 1);
  xtb_ti_get(f.win, nullptr, 0, &info);
  EXPECT_EQ(info, &other);

  void* back = nullptr;
  xtb_ti_del(parent, &back);   // not a field: nothing
  EXPECT_EQ(back, nullptr);
  xtb_ti_del(f.win, &back);
  EXPECT_EQ(back, &other);
  EXPECT_EQ(xtb_lookup(f.win), nullptr);
}

}  // namespace
