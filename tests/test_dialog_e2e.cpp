// The hardcopy dialog in the running program, used as a person would: with
// the pointer and the keyboard through XTest on a private X server.  Also
// the modal loops: no window left blank, no loop left waiting on a dialog
// that is gone.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/render.h"
#include "tests/support/wm.h"

#include "app/settings.h"
#include "app/vorlin.h"
#include "params/params.h"

namespace {

constexpr unsigned long kRed = 0xff0000;   // data set 0

// One diagonal set: it crosses the bottom-left of the plot, where neither
// the dialog nor a message box covers it.
const char* const kData = "\"rising\"\n0 0\n10 10\n";

// Rounds 30 ms apart: some conditions click until something happens, and
// each click must have had its effect before the next.
template <typename Cond>
bool eventually(Cond cond, double timeout = 10) {
  return vt::wait_until(cond, timeout, 0.03);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

class DialogProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    d = srv.open();
    XSetErrorHandler(ignore_errors);   // the program's windows come and go
    // The program's label font, resolved the way the program resolves it.
    disp = d;
    InitSets();
    label_font = param_font("LabelFont");
    fg = param_pixel("Foreground");
    int major = XkbMajorVersion, minor = XkbMinorVersion, op, err;
    XkbQueryExtension(d, &op, &xkb_event, &err, &major, &minor);
    XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    file = tmp.write("plot.dat", kData);
  }
  void TearDown() override {
    if (HasFailure() && child) {
      child->running();
      ADD_FAILURE() << "program's standard error:\n" << child->err_so_far();
    }
    XCloseDisplay(d);
  }

  void start(const std::string& resources = "", std::vector<std::string> args = {},
             std::vector<std::string> env = {}) {
    if (!resources.empty()) {
      ASSERT_TRUE(vt::merge_resources(srv, resources));
    }
    args.push_back(file);
    child = std::make_unique<vt::Child>(
        args,
        vt::RunOptions{.env = env,
                       .display = srv.name(),
                       .cwd = tmp.path()});
    win = vt::wait_for_window(d, VORLIN_BIN);
    ASSERT_NE(win, 0u) << child->err_so_far();
    ASSERT_TRUE(eventually([&] { return drawn(win); })) << "first window never drawn";
  }

  XWindowAttributes attrs(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return a;
  }
  bool viewable(Window w) { return vt::viewable(d, w); }
  std::vector<Window> children(Window w) { return vt::children(d, w); }
  void click_in(Window w) { vt::click_middle(d, w); }

  // Plot windows, their buttons (Close, Hardcopy, About) and their picture.
  std::vector<Window> plots() { return vt::viewable_windows(d, VORLIN_BIN); }
  void press(Window plot, int index) { vt::press_plot_button(d, plot, index); }
  // Red in the bottom band of the plot, clear of dialogs and boxes.
  bool drawn(Window plot) {
    XWindowAttributes a = attrs(plot);
    XImage* img = XGetImage(d, plot, 0, a.height - 100, a.width, 60, AllPlanes, ZPixmap);
    if (!img) return false;
    bool red = false;
    for (int y = 0; y < 60 && !red; y++)
      for (int x = 0; x < a.width && !red; x++) red = (XGetPixel(img, x, y) & 0xffffff) == kRed;
    XDestroyImage(img);
    return red;
  }
  // Covers the window with one of ours and uncovers it: the program gets an
  // exposure and must redraw.
  void expose(Window plot) {
    XWindowAttributes a = attrs(plot);
    int rx, ry;
    Window child_win;
    XTranslateCoordinates(d, plot, a.root, 0, 0, &rx, &ry, &child_win);
    XSetWindowAttributes sa{};
    sa.override_redirect = True;
    sa.background_pixel = 0x00ff00;
    Window cover = XCreateWindow(d, a.root, rx, ry, a.width, a.height, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                 &sa);
    XMapRaised(d, cover);
    XSync(d, False);
    ASSERT_TRUE(eventually([&] { return viewable(cover) && !drawn(plot); }));
    XDestroyWindow(d, cover);
    XSync(d, False);
  }

  // The dialog and its widgets, in the order they were made.
  Window dialog() {
    std::vector<Window> shown = vt::viewable_windows(d, "Hardcopy Dialog");
    return shown.empty() ? 0 : shown[0];
  }
  Window wait_dialog() {
    Window w = 0;
    eventually([&] { return (w = dialog()) != 0; });
    return w;
  }
  bool dialog_gone() {
    return eventually([&] { return dialog() == 0; });
  }
  Window widget(int index) {
    std::vector<Window> kids = children(dialog());
    return kids.size() == 24 ? kids[index] : 0;
  }
  Window device_button(int row) { return children(widget(2))[row]; }
  Window disposition_button(int index) { return children(widget(4))[index]; }
  void ok() { click_in(widget(21)); }
  void cancel() { click_in(widget(22)); }
  // Clicks a field and types; "^U" is control-U, "\b" backspace.
  void type_in(int index, const std::string& keys) {
    Window field = widget(index);
    auto focus = [&] {
      Window f;
      int revert;
      XGetInputFocus(d, &f, &revert);
      return f;
    };
    // Keys go where the focus is: click until the focus is here and stays.
    // A window manager that follows the pointer may still be answering the
    // dialog's appearance under the pointer, and give the focus back to the
    // pointer's root after the click has taken it.
    ASSERT_TRUE(eventually([&] {
      if (focus() == field) return true;
      click_in(field);
      return vt::sync_program(d, dialog()) && focus() == field;
    }));
    for (size_t i = 0; i < keys.size(); i++) {
      if (keys.compare(i, 2, "^U") == 0) {
        vt::type_key(d, "u", true);
        i++;
      } else if (keys[i] == '\b') {
        vt::type_key(d, "BackSpace");
      } else {
        type_char(keys[i]);
      }
    }
  }
  void type_char(char c) {
    static const struct {
      char c;
      const char* sym;
    } named[] = {{'/', "slash"}, {'.', "period"}, {'-', "minus"}, {' ', "space"}};
    std::string sym(1, c);
    for (const auto& n : named)
      if (n.c == c) sym = n.sym;
    vt::type_key(d, sym);
  }

  // Whether the field shows exactly this text: its cells match the text
  // drawn here in the same font, and the cursor stands right after it.
  bool field_shows(int index, const std::string& text) {
    Window field = widget(index);
    if (!field) return false;
    XWindowAttributes a = attrs(field);
    XImage* img = XGetImage(d, field, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return false;
    unsigned long bg = XGetPixel(img, 1, 1);
    Pixmap pm = XCreatePixmap(d, field, a.width, a.height, a.depth);
    GC gc = XCreateGC(d, pm, 0, nullptr);
    XSetForeground(d, gc, bg);
    XFillRectangle(d, pm, gc, 0, 0, a.width, a.height);
    XSetForeground(d, gc, fg);
    XSetBackground(d, gc, bg);
    XSetFont(d, gc, label_font->fid);
    XDrawImageString(d, pm, gc, 2, label_font->ascent + 2, text.c_str(),
                     static_cast<int>(text.size()));
    XImage* want = XGetImage(d, pm, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    int tw = XTextWidth(label_font, text.c_str(), static_cast<int>(text.size()));
    bool same = tw + 6 < a.width;
    for (int y = 2; same && y < 2 + label_font->ascent + label_font->descent; y++)
      for (int x = 2; same && x < 2 + tw; x++) same = XGetPixel(img, x, y) == XGetPixel(want, x, y);
    same = same && XGetPixel(img, tw + 3, 5) == fg && XGetPixel(img, tw + 5, 5) == bg;
    XDestroyImage(want);
    XDestroyImage(img);
    XFreeGC(d, gc);
    XFreePixmap(d, pm);
    return same;
  }
  bool shows(int index, const std::string& text) {
    return eventually([&] { return field_shows(index, text); }, 5);
  }
  // The end of a text that a scrolling field shows: as much of it as leaves
  // the cursor inside the field.
  std::string tail_that_fits(int index, const std::string& text) {
    const int room = attrs(widget(index)).width - 5;
    std::size_t from = 0;
    while (from < text.size() &&
           XTextWidth(label_font, text.c_str() + from, static_cast<int>(text.size() - from)) > room)
      from++;
    return text.substr(from);
  }

  // Whether the plot window's note beside its buttons reads exactly this,
  // in the label font on the background.
  bool note_shows(Window plot, const std::string& text) {
    return eventually([&] { return note_reads(plot, text); }, 5);
  }
  bool note_reads(Window plot, const std::string& text) {
    {
      std::vector<Window> kids = children(plot);
      if (kids.size() < 3) return false;
      XWindowAttributes about = attrs(kids[2]);
      const int x = about.x + about.width + 2 * about.border_width + 6;
      const int h = about.height + 2 * about.border_width;
      const int w = XTextWidth(label_font, text.c_str(), static_cast<int>(text.size()));
      const int base = about.y + (h - (label_font->ascent + label_font->descent)) / 2 +
                       label_font->ascent;
      const int top = base - label_font->ascent;
      const int high = label_font->ascent + label_font->descent;
      XImage* img = XGetImage(d, plot, x, top, w, high, AllPlanes, ZPixmap);
      if (!img) return false;
      XWindowAttributes a = attrs(plot);
      Pixmap pm = XCreatePixmap(d, plot, w, high, a.depth);
      GC gc = XCreateGC(d, pm, 0, nullptr);
      XSetForeground(d, gc, fg);
      XSetBackground(d, gc, param_pixel("Background"));
      XSetFont(d, gc, label_font->fid);
      XDrawImageString(d, pm, gc, 0, label_font->ascent, text.c_str(),
                       static_cast<int>(text.size()));
      XImage* want = XGetImage(d, pm, 0, 0, w, high, AllPlanes, ZPixmap);
      bool same = want != nullptr;
      for (int y = 0; same && y < high; y++)
        for (int xx = 0; same && xx < w; xx++) same = XGetPixel(img, xx, y) == XGetPixel(want, xx, y);
      if (want) XDestroyImage(want);
      XDestroyImage(img);
      XFreeGC(d, gc);
      XFreePixmap(d, pm);
      return same;
    }
  }

  // Message boxes: the topmost one, and whether it holds the message's
  // lines (told apart by their widths in the label font).
  Window top_box() { return vt::topmost_window(d, "Error Dialog"); }
  size_t boxes() { return vt::viewable_windows(d, "Error Dialog").size(); }
  Window wait_box(const std::vector<std::string>& lines) {
    Window box = 0;
    eventually([&] {
      box = top_box();
      if (!box) return false;
      std::vector<Window> kids = children(box);   // title, Dismiss, the lines
      if (kids.size() != 2 + lines.size()) return false;
      for (size_t i = 0; i < lines.size(); i++) {
        int w = XTextWidth(label_font, lines[i].c_str(), static_cast<int>(lines[i].size()));
        if (attrs(kids[2 + i]).width != w + 2) return false;
      }
      return true;
    });
    return box;
  }
  void dismiss(Window box) {
    std::vector<Window> kids = children(box);
    ASSERT_GE(kids.size(), 2u);
    click_in(kids[1]);
    ASSERT_TRUE(eventually([&] { return !viewable(box); }));
  }

  // Dismisses whatever boxes come until the dialog has closed.
  bool closed_after_boxes() {
    return eventually([&] {
      if (Window box = top_box()) click_in(children(box)[1]);
      return dialog() == 0 && boxes() == 0;
    }, 20);
  }

  int bells() {
    XSync(d, False);
    int n = 0;
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      n += e.type == xkb_event;
    }
    return n;
  }

  void expect_clean_end() {
    XWindowAttributes a = attrs(win);
    vt::move_pointer(d, win, a.width / 2, a.height / 2);
    vt::type_key(d, "c", true);
    vt::RunResult r = child->wait(20);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
  }

  // Opens a second window by dragging, placed beside the first.
  Window second_window() {
    if (!vt::drag(d, win, 150, 200, 450, 400)) return 0;
    if (!vt::wait_for_window_count(d, VORLIN_BIN, 2)) return 0;
    Window other = 0;
    for (Window w : plots())
      if (w != win) other = w;
    XMoveWindow(d, other, 760, 560);
    XSync(d, False);
    eventually([&] { return attrs(other).y == 560; });
    return other;
  }

  void expect_centred_on(Window dlg, Window plot) {
    XWindowAttributes a = attrs(plot), da = attrs(dlg);
    int ox, oy;
    Window c;
    XTranslateCoordinates(d, plot, a.root, 0, 0, &ox, &oy, &c);
    int outer_w = da.width + 2 * da.border_width, outer_h = da.height + 2 * da.border_width;
    EXPECT_EQ(da.x, ox + a.width / 2 - outer_w / 2);
    EXPECT_EQ(da.y, oy + a.height / 2 - outer_h / 2);
  }

  vt::XServer srv{1600, 1200};
  vt::TempDir tmp;
  Display* d = nullptr;
  XFontStruct* label_font = nullptr;
  unsigned long fg = 0;
  int xkb_event = -1;
  std::string file;
  std::unique_ptr<vt::Child> child;
  Window win = 0;
};

TEST_F(DialogProgram, OpensFromButtonAndKeyCentredOnItsWindow) {
  start();
  press(win, 1);   // Hardcopy
  Window dlg = wait_dialog();
  ASSERT_NE(dlg, 0u);
  expect_centred_on(dlg, win);
  vt::screenshot(srv.name(), DefaultRootWindow(d), tmp.path() + "/dialog.png");
  cancel();
  ASSERT_TRUE(dialog_gone());

  XWindowAttributes a = attrs(win);
  vt::move_pointer(d, win, a.width / 2, a.height / 2);
  vt::type_key(d, "h");
  ASSERT_EQ(wait_dialog(), dlg);   // the same dialog, shown again
  cancel();
  ASSERT_TRUE(dialog_gone());

  Window other = second_window();
  ASSERT_NE(other, 0u);
  press(other, 1);
  ASSERT_EQ(wait_dialog(), dlg);
  expect_centred_on(dlg, other);
  cancel();
  ASSERT_TRUE(dialog_gone());

  // A window near the screen's edge: the dialog stays on the screen, where
  // its buttons can be reached.
  XMoveWindow(d, other, 1400, 1100);
  XSync(d, False);
  ASSERT_TRUE(eventually([&] { return attrs(other).y == 1100; }));
  press(other, 1);
  ASSERT_EQ(wait_dialog(), dlg);
  XWindowAttributes da = attrs(dlg);
  EXPECT_EQ(da.x + da.width + 2 * da.border_width, 1600);
  EXPECT_EQ(da.y + da.height + 2 * da.border_width, 1200);
  cancel();
  ASSERT_TRUE(dialog_gone());
  expect_clean_end();
}

TEST_F(DialogProgram, EntriesComeBackPerDeviceAndForAnotherWindow) {
  start("vorlin*Device: Postscript\n");
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  EXPECT_TRUE(shows(6, "lpt1"));
  EXPECT_TRUE(shows(10, "19"));
  EXPECT_TRUE(shows(13, "Times-Bold"));
  EXPECT_TRUE(shows(15, "18"));
  EXPECT_TRUE(shows(18, "Times-Roman"));
  EXPECT_TRUE(shows(20, "12"));

  click_in(disposition_button(1));   // To File
  EXPECT_TRUE(shows(6, "vorlin.ps"));
  type_in(6, "^U/tmp/a.pz\bs");
  EXPECT_TRUE(shows(6, "/tmp/a.ps"));
  click_in(device_button(0));   // HPGL: its own entries, document greyed
  EXPECT_TRUE(shows(6, "vorlin.hpgl"));
  EXPECT_TRUE(shows(13, "1"));
  EXPECT_TRUE(shows(15, "8"));
  vt::screenshot(srv.name(), dialog(), tmp.path() + "/hpgl.png");
  click_in(disposition_button(0));
  EXPECT_TRUE(shows(6, "lpt1"));
  click_in(device_button(1));
  EXPECT_TRUE(shows(6, "lpt1"));
  click_in(disposition_button(1));
  EXPECT_TRUE(shows(6, "/tmp/a.ps"));
  type_in(10, "\b\b25");
  cancel();
  ASSERT_TRUE(dialog_gone());

  // From another window: the same entries, as left.
  Window other = second_window();
  ASSERT_NE(other, 0u);
  press(other, 1);
  ASSERT_NE(wait_dialog(), 0u);
  EXPECT_TRUE(shows(6, "/tmp/a.ps"));
  EXPECT_TRUE(shows(10, "25"));
  cancel();
  ASSERT_TRUE(dialog_gone());
  expect_clean_end();
}

TEST_F(DialogProgram, PostScriptToAFileOfEachWindow) {
  start();
  Window other = second_window();
  ASSERT_NE(other, 0u);
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  click_in(device_button(1));        // Postscript
  click_in(disposition_button(1));   // To File
  EXPECT_TRUE(shows(6, "vorlin.ps"));
  type_in(6, "^Uxy\b\bplot.pz\bs");
  EXPECT_TRUE(shows(6, "plot.ps"));
  type_in(10, "^U10");
  click_in(widget(8));   // Include in Document
  ok();
  ASSERT_TRUE(closed_after_boxes());
  const std::string ps = tmp.path() + "/plot.ps";
  const std::string first = vt::read_file(ps);
  ASSERT_EQ(first.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u) << first.substr(0, 100);
  // A document picture of the square window, 10 cm on a side.
  vt::ShellResult gs = vt::gs_render(ps, tmp.path() + "/plot.png", "");
  ASSERT_EQ(gs.status, 0) << gs.output;
  int w = 0, h = 0;
  ASSERT_TRUE(vt::png_size(tmp.path() + "/plot.png", &w, &h));
  EXPECT_NEAR(w, 283, 3);
  EXPECT_NEAR(h, 283, 3);

  // The same entries, aimed at the other window.
  press(other, 1);
  ASSERT_NE(wait_dialog(), 0u);
  EXPECT_TRUE(shows(6, "plot.ps"));
  ok();
  ASSERT_TRUE(closed_after_boxes());
  const std::string second = vt::read_file(ps);
  EXPECT_NE(second, first);
  gs = vt::gs_render(ps, tmp.path() + "/other.png", "");
  ASSERT_EQ(gs.status, 0) << gs.output;
  ASSERT_TRUE(vt::png_size(tmp.path() + "/other.png", &w, &h));
  EXPECT_NEAR(w, 283, 3);   // the zoomed window is wider than high
  EXPECT_NEAR(h, 283 * 2 / 3, 3);
  expect_clean_end();
}

// A spooler's stand-in first on the program's PATH: an "lpr" that keeps its
// arguments (each ended by a NUL) and what it reads.
std::string spooler_path(const vt::TempDir& tmp) {
  const std::string bin = tmp.path() + "/bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/lpr") << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << tmp.path()
                              << "/spool-args\"\ncat > \"" << tmp.path() << "/spool-got\"\n";
  std::filesystem::permissions(bin + "/lpr", std::filesystem::perms::owner_all);
  return "PATH=" + bin + ":" + std::getenv("PATH");
}

// "To Device" prints: the HP-GL goes to the spooler for the queue, the same
// bytes -o writes for a window of this size, and the window says where it
// went.
TEST_F(DialogProgram, HpglThroughToDeviceReachesTheSpooler) {
  start("vorlin*Device: HPGL\n", {}, {spooler_path(tmp)});
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  EXPECT_TRUE(shows(6, "lpt1"));   // "To Device" is the default
  type_in(6, "^Uoffice 2");
  ok();
  ASSERT_TRUE(closed_after_boxes());
  EXPECT_TRUE(note_shows(win, "Sent to lpr -P 'office 2'"));
  EXPECT_EQ(vt::read_file(tmp.path() + "/spool-args"), std::string("-P\0office 2\0", 12));
  const std::string got = tmp.path() + "/spool-got";
  ASSERT_EQ(vt::run_vorlin({"-o", tmp.path() + "/batch.hpgl", file}).status, 0);
  EXPECT_TRUE(vt::read_file(got) == vt::read_file(tmp.path() + "/batch.hpgl"));
  vt::ShellResult r = vt::hp2xx_render(got, tmp.path() + "/plot.png");
  EXPECT_EQ(r.status, 0) << r.output;
  int w = 0, h = 0;
  EXPECT_TRUE(vt::png_size(tmp.path() + "/plot.png", &w, &h));
  EXPECT_GT(w, 100);
  EXPECT_TRUE(eventually([&] { return !note_reads(win, "Sent to lpr -P 'office 2'"); }, 20))
      << "the note stayed";
  expect_clean_end();
}

// A spooler that stops reading holds neither the windows nor the user: the
// window is redrawn while the hardcopy waits, and Cancel ends the print and
// the command, leaving the dialog up for another choice.
TEST_F(DialogProgram, AStalledSpoolerKeepsTheWindowsAndCanBeCancelled) {
  std::string points = "\"rising\"\n";
  for (int i = 0; i < 20000; i++) points += std::to_string(i) + " " + std::to_string(i % 37) + "\n";
  file = tmp.write("plot.dat", points);
  // It never reads: the hardcopy, far longer than a pipe holds, waits.
  start("vorlin*Device: Postscript\nvorlin*Postscript.Command: sleep 587 # %s\n");
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  ok();
  Window box = wait_box({"Waiting for the command to take the hardcopy:", "  sleep 587 # 'lpt1'"});
  ASSERT_NE(box, 0u);
  expose(win);
  EXPECT_TRUE(eventually([&] { return drawn(win); })) << "no redraw while the spooler stalls";
  dismiss(box);   // its one button is Cancel
  EXPECT_TRUE(eventually([&] { return boxes() == 0; }));
  EXPECT_TRUE(eventually([&] { return vt::run_shell("pgrep -f 'sleep [5]87'").status == 1; }))
      << "the command still runs";
  EXPECT_NE(dialog(), 0u) << "the dialog closed";
  cancel();
  EXPECT_TRUE(eventually([&] { return dialog_gone(); }));
  expect_clean_end();
}

// A hardcopy "To File" onto the data file itself (under any name) is
// refused: the data stay, and the dialog stays up for another name.
TEST_F(DialogProgram, AFileThatIsTheInputIsNotReplaced) {
  const std::string before = vt::read_file(file);
  std::filesystem::create_symlink(file, tmp.path() + "/link.ps");
  start("vorlin*Device: Postscript\n");
  for (const char* name : {"plot.dat", "link.ps"}) {
    SCOPED_TRACE(name);
    press(win, 1);
    ASSERT_NE(wait_dialog(), 0u);
    click_in(disposition_button(1));   // To File
    type_in(6, std::string("^U") + name);
    ok();
    Window box = wait_box({"Unable to write `" + std::string(name) + "': it is the input `" +
                           file + "', which the plot would replace"});
    ASSERT_NE(box, 0u);
    dismiss(box);
    EXPECT_NE(dialog(), 0u) << "the dialog closed";
    EXPECT_TRUE(vt::read_file(file) == before);
    cancel();
    ASSERT_TRUE(eventually([&] { return dialog_gone(); }));
  }
  expect_clean_end();
}

// A site keeps its own device command through the row's resource; a data
// file cannot change it.
TEST_F(DialogProgram, ACommandOfTheSitesOwn) {
  file = tmp.write("plot.dat", std::string("Postscript.Command: touch pwned; cat > %s\n") + kData);
  start("vorlin*Device: Postscript\nvorlin*Postscript.Command: cat > %s\n");
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  type_in(6, "^Udevice.ps");
  ok();
  ASSERT_TRUE(closed_after_boxes());
  EXPECT_TRUE(note_shows(win, "Sent to cat > 'device.ps'"));
  EXPECT_EQ(vt::read_file(tmp.path() + "/device.ps").rfind("%!\n", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() + "/pwned"));
  expect_clean_end();
  EXPECT_NE(child->wait().err.find("Cannot reset unknown parameter `Postscript.Command'"),
            std::string::npos);
}

// A failure leaves the dialog up with the user's entries, to be corrected:
// a spooler that is not there, a folder that is not there.  Then the
// corrected name is written and the window says where.
TEST_F(DialogProgram, AFailureKeepsTheDialogWithItsEntries) {
  start("vorlin*Device: Postscript\n", {}, {"PATH=" + tmp.path() + "/nobin"});
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  ok();
  Window box = wait_box({"Command failed:", "  lpr -P 'lpt1'", "sh: 1: lpr: not found"});
  ASSERT_NE(box, 0u);
  dismiss(box);
  EXPECT_NE(dialog(), 0u) << "the dialog closed";
  EXPECT_TRUE(shows(6, "lpt1"));

  click_in(disposition_button(1));   // To File
  type_in(6, "^Unone/plot.ps");
  ok();
  box = wait_box({"Unable to open file `none/plot.ps': No such file or directory"});
  ASSERT_NE(box, 0u);
  dismiss(box);
  EXPECT_NE(dialog(), 0u) << "the dialog closed";
  EXPECT_TRUE(shows(6, "none/plot.ps"));
  type_in(6, std::string(13, '\b') + "plot.ps");
  ok();
  ASSERT_TRUE(closed_after_boxes());
  EXPECT_TRUE(note_shows(win, "Wrote " + tmp.path() + "/plot.ps"));
  EXPECT_EQ(vt::read_file(tmp.path() + "/plot.ps").rfind("%!\n", 0), 0u);
  expect_clean_end();
}

// Names are kept whole: a configured path of 1023 bytes and a typed one
// longer than the field, which scrolls to show its end.
TEST_F(DialogProgram, LongNamesAreNeverCut) {
  std::string folder = tmp.path();
  while (folder.size() < 900) folder += "/" + std::string(60, 'd');
  std::filesystem::create_directories(folder);
  const std::string configured = folder + "/" + std::string(1023 - folder.size() - 5, 'p') + ".eps";
  ASSERT_EQ(configured.size(), 1023u);
  start("vorlin*Device: Postscript\nvorlin*Disposition: To File\nvorlin*FileOrDev: " + configured +
        "\n");
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  EXPECT_TRUE(shows(6, tail_that_fits(6, configured)));
  click_in(widget(8));   // Include in Document
  ok();
  ASSERT_TRUE(closed_after_boxes());
  vt::ShellResult eps = vt::run_shell("file -b " + vt::sh_quote(configured));
  EXPECT_NE(eps.output.find("EPS"), std::string::npos) << eps.output;

  std::filesystem::create_directories(tmp.path() + "/papers/2026/figures");
  const std::string typed = "papers/2026/figures/decay-of-the-first-run.ps";
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  type_in(6, "^U" + typed);
  EXPECT_TRUE(shows(6, tail_that_fits(6, typed)));
  click_in(device_button(0));   // over to HP-GL and back: the table keeps it
  click_in(device_button(1));
  EXPECT_TRUE(shows(6, tail_that_fits(6, typed)));
  ok();
  ASSERT_TRUE(closed_after_boxes());
  EXPECT_EQ(vt::read_file(tmp.path() + "/" + typed).rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
  expect_clean_end();
}

TEST_F(DialogProgram, OkChecksEachEntryAndKeepsTheDialogOpen) {
  start("vorlin*Disposition: nowhere\n");
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> message;
  };
  std::vector<Step> steps = {
      {"no device", [] {}, {"Must specify an output device"}},
      {"no disposition", [&] { click_in(device_button(1)); },
       {"Must specify `To File' or `To Device'"}},
      {"letters for a dimension", [&] {
         click_in(disposition_button(1));
         type_in(10, "^Uabc");
       }, {"Bad maximum dimension"}},
      {"no title size", [&] {
         type_in(10, "^U12.5xy");
         type_in(15, "^U");
       }, {"Bad title font size"}},
      {"a bad axis size", [&] {
         type_in(15, "14");
         type_in(20, "^U-");
       }, {"Bad axis font size"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    ok();
    Window box = wait_box(s.message);
    ASSERT_NE(box, 0u);
    if (std::string(s.what) == "a bad axis size")
      vt::screenshot(srv.name(), DefaultRootWindow(d), tmp.path() + "/error.png");
    dismiss(box);
    EXPECT_NE(dialog(), 0u) << "the dialog closed";
  }
  type_in(20, "^U10");
  ok();
  // Whatever the hardcopy reports, the dialog is done with.
  ASSERT_TRUE(closed_after_boxes());
  expect_clean_end();
}

// A font size that passes the dialog's checks but no device can draw, from
// a resource or typed: the device's message in a box, and no file.
TEST_F(DialogProgram, SizesNoDeviceCanDrawAreRefusedInABox) {
  start("vorlin*Postscript.OutputTitleSize: 1e9\n");
  struct Step {
    int device;
    const char* typed;   // into the axis size, or nothing
    std::string message;
  } steps[] = {
      {1, nullptr, "A font size of 1e+09 points is not possible for PostScript output."},
      {0, "1e9", "A font size of 1e+09 points is not possible for HP-GL/2 output."},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.message);
    press(win, 1);
    ASSERT_NE(wait_dialog(), 0u);
    click_in(device_button(s.device));
    click_in(disposition_button(1));   // To File
    type_in(6, "^Uplot.out");
    if (s.typed) type_in(20, std::string("^U") + s.typed);
    ok();
    Window box = wait_box({s.message});
    ASSERT_NE(box, 0u);
    dismiss(box);
    EXPECT_NE(dialog(), 0u) << "the dialog closed";
    cancel();
    ASSERT_TRUE(dialog_gone());
    EXPECT_FALSE(std::filesystem::exists(tmp.path() + "/plot.out"));
  }
  expect_clean_end();
}

TEST_F(DialogProgram, WindowStaysWhileItsDialogIsUp) {
  start();
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  const std::vector<std::string> refusal = {"Can't close window while",
                                            "hardcopy dialog is posted."};
  press(win, 0);   // Close
  Window box = wait_box(refusal);
  ASSERT_NE(box, 0u);
  dismiss(box);
  vt::send_wm_delete(d, win);
  box = wait_box(refusal);
  ASSERT_NE(box, 0u);
  dismiss(box);
  EXPECT_NE(dialog(), 0u);
  EXPECT_EQ(plots().size(), 1u);
  cancel();
  ASSERT_TRUE(dialog_gone());
  press(win, 0);   // now it closes, and the program ends
  vt::RunResult r = child->wait(20);
  EXPECT_EQ(r.status, 0) << r.err;
}

// A click on a field whose dialog is taken down before the program's focus
// request reaches the server: X answers BadMatch, a race every client must
// survive.  The server is held while the click is made and the dialog
// unmapped, so the program's request can only arrive after.
TEST_F(DialogProgram, AFocusClickOnAFieldTakenDownMeanwhileIsSurvived) {
  start();
  press(win, 1);
  Window dlg = wait_dialog();
  ASSERT_NE(dlg, 0u);
  Window field = widget(6);   // the file or device name
  ASSERT_NE(field, 0u);
  vt::move_pointer(d, field, 5, 5);
  XGrabServer(d);
  vt::press_button(d);
  vt::release_button(d);
  XUnmapWindow(d, dlg);
  XUngrabServer(d);
  XSync(d, False);
  // Still serving the dialog, once it is back.
  XMapRaised(d, dlg);
  XSync(d, False);
  ASSERT_TRUE(vt::sync_program(d, dlg)) << child->err_so_far();
  cancel();
  ASSERT_TRUE(dialog_gone());
  expect_clean_end();
  EXPECT_EQ(child->err_so_far().find("X Error"), std::string::npos) << child->err_so_far();
}

TEST_F(DialogProgram, ASecondRequestRingsTheBellAndChangesNothing) {
  start();
  Window other = second_window();
  ASSERT_NE(other, 0u);
  press(win, 1);
  Window dlg = wait_dialog();
  ASSERT_NE(dlg, 0u);
  XWindowAttributes before = attrs(dlg);
  bells();
  press(other, 1);
  ASSERT_TRUE(eventually([&] { return bells() == 1; }));
  press(win, 1);
  ASSERT_TRUE(eventually([&] { return bells() == 1; }));
  EXPECT_EQ(vt::find_windows(d, "Hardcopy Dialog").size(), 1u);
  XWindowAttributes after = attrs(dlg);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  // Still serving its window: Close of that window is refused, the other
  // window closes.
  press(other, 0);
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 1));
  EXPECT_EQ(plots().front(), win);
  cancel();
  ASSERT_TRUE(dialog_gone());
  expect_clean_end();
}

TEST_F(DialogProgram, AnErrorBoxEndsOnlyByItsOwnDismiss) {
  start();
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  ok();
  Window box = wait_box({"Must specify an output device"});
  ASSERT_NE(box, 0u);
  // Cancel under the box: the dialog goes, the box stays until dismissed.
  cancel();
  ASSERT_TRUE(dialog_gone());
  ASSERT_TRUE(vt::sync_program(d, box));
  EXPECT_TRUE(viewable(box));
  dismiss(box);
  EXPECT_EQ(boxes(), 0u);
  // Nothing left waiting: the program answers the keyboard again.
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  cancel();
  ASSERT_TRUE(dialog_gone());
  expect_clean_end();
}

TEST_F(DialogProgram, NoModalLoopLeavesAWindowBlank) {
  start();
  struct Case {
    const char* what;
    std::function<void()> open, close;
  } cases[] = {
      {"about box", [&] {
         press(win, 2);
         ASSERT_NE(wait_box({"Version " VORLIN_VERSION,
                             "vorlin - interactive X-Y plotting for X11", "The vorlin project"}),
                   0u);
       },
       [&] { dismiss(top_box()); }},
      {"dialog", [&] { press(win, 1); ASSERT_NE(wait_dialog(), 0u); },
       [&] { cancel(); ASSERT_TRUE(dialog_gone()); }},
      {"error box over the dialog", [&] {
         press(win, 1);
         ASSERT_NE(wait_dialog(), 0u);
         ok();
         ASSERT_NE(wait_box({"Must specify an output device"}), 0u);
       }, [&] {
         dismiss(top_box());
         cancel();
         ASSERT_TRUE(dialog_gone());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    expose(win);
    EXPECT_TRUE(eventually([&] { return drawn(win); })) << "left blank";
    c.close();
  }
  expect_clean_end();
}

// Also the debug traces of the drag's stray events and of the fields' focus:
// only with -db, and on standard error, since standard output may carry a
// plot (-o -).
TEST_F(DialogProgram, ADragRedrawsWhatWasUncoveredMeanwhile) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "-db" : "no -db");
    start("", debug ? std::vector<std::string>{"-db"} : std::vector<std::string>{});
    vt::move_pointer(d, win, 150, 200);
    vt::press_button(d);
    // The drag has begun once the program's grab keeps the pointer inside.
    ASSERT_TRUE(eventually([&] {
      vt::move_pointer(d, win, -20, -20);
      Window root, in;
      int rx, ry, x = -1, y = -1;
      unsigned mask;
      XQueryPointer(d, win, &root, &in, &rx, &ry, &x, &y, &mask);
      return x > -20 && y > -20;   // confined to the window and its border
    }));
    for (int i = 1; i <= 5; i++) vt::move_pointer(d, win, 150 + 60 * i, 200 + 40 * i);
    expose(win);
    vt::release_button(d);
    ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 2));
    EXPECT_TRUE(eventually([&] { return drawn(win); })) << "left blank";
    press(win, 1);
    ASSERT_NE(wait_dialog(), 0u);
    type_in(6, "x");
    cancel();
    ASSERT_TRUE(dialog_gone());
    expect_clean_end();
    const vt::RunResult r = child->wait();
    EXPECT_EQ(r.out.find("unknown event"), std::string::npos);
    EXPECT_EQ(r.out.find("detail = "), std::string::npos);
    EXPECT_EQ(r.err.find("unknown event: 12\n") != std::string::npos, debug) << r.err;
    EXPECT_EQ(r.err.find("NotifyNormal, detail = ") != std::string::npos, debug) << r.err;
    if (!debug) {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(DialogProgram, UnderAWindowManager) {
  vt::WindowManager wm(srv);
  start();
  ASSERT_TRUE(eventually([&] { return vt::frame_of(d, win) != win; })) << wm.log();
  press(win, 1);
  Window dlg = wait_dialog();
  ASSERT_NE(dlg, 0u);
  EXPECT_EQ(vt::frame_of(d, dlg), dlg);   // not framed: it places itself
  expect_centred_on(dlg, win);            // on the window, not on its frame
  type_in(6, "lp");
  EXPECT_TRUE(shows(6, "lp"));
  vt::send_wm_delete(d, win);
  Window box = wait_box({"Can't close window while", "hardcopy dialog is posted."});
  ASSERT_NE(box, 0u);
  dismiss(box);
  cancel();
  ASSERT_TRUE(dialog_gone());
  expect_clean_end();
}

// The PNG row from the dialog, at scale 1: the file is the window, its data
// line where the window shows it, on the window's background.  The window's
// text is drawn with Xft, whose cells the PNG takes.
TEST_F(DialogProgram, PngOfAWindowIsThatWindow) {
  start("vorlin*PNG.Scale: 1\nvorlin*CoreFonts: off\n");
  press(win, 1);
  ASSERT_NE(wait_dialog(), 0u);
  ASSERT_EQ(children(widget(2)).size(), 5u);   // HPGL, Postscript, PDF, SVG, PNG
  click_in(device_button(4));
  click_in(disposition_button(1));   // To File
  EXPECT_TRUE(shows(6, "vorlin.png"));
  ok();
  ASSERT_TRUE(closed_after_boxes());
  // What the dialog covered is redrawn on its exposure, while the rest of
  // the line shows all along: the picture is whole once the program has
  // caught up.
  ASSERT_TRUE(vt::sync_program(d, win));

  XWindowAttributes a = attrs(win);
  XImage* screen = XGetImage(d, win, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  ASSERT_NE(screen, nullptr);
  cairo_surface_t* png = cairo_image_surface_create_from_png((tmp.path() + "/vorlin.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(png), a.width);
  ASSERT_EQ(cairo_image_surface_get_height(png), a.height);
  auto png_at = [&](int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
  };
  EXPECT_EQ(png_at(a.width - 5, a.height / 2), XGetPixel(screen, a.width - 5, a.height / 2));
  // The anti-aliased line is red where it covers most of a pixel.
  auto reddish = [](unsigned long v) {
    return ((v >> 16) & 255) > 200 && ((v >> 8) & 255) < 120 && (v & 255) < 120;
  };
  for (int x = a.width / 4; x < a.width * 3 / 4; x += 37) {
    SCOPED_TRACE(x);
    int on_screen = -1, in_png = -1;
    for (int y = 40; y < a.height && on_screen < 0; y++)
      if ((XGetPixel(screen, x, y) & 0xffffff) == kRed) on_screen = y;
    for (int y = 40; y < a.height && in_png < 0; y++)
      if (reddish(png_at(x, y))) in_png = y;
    ASSERT_GE(on_screen, 0);
    EXPECT_NEAR(in_png, on_screen, 1);
  }
  cairo_surface_destroy(png);
  XDestroyImage(screen);
  expect_clean_end();
}

}  // namespace
