// The hardcopy dialog built in the test process: its widgets and layout,
// the entries it starts with, the memory of each device in the table rows,
// and the key rules of its fields.  The modal paths (OK's checks, the
// error boxes) are driven end to end in test_dialog_e2e.cpp.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "devices/hard_devices.h"
#include "dialogs/hardcopy_dialog.h"
#include "params/params.h"
#include "plot/plot.h"
#include "xtb/xtb.h"

namespace {

enum { HPGL = 0, POSTSCRIPT = 1 };

TEST(DialogNumbers, LeadingNumberOfAText) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"19", true, 19},        {"12.5abc", true, 12.5}, {"  7", true, 7},
      {"+3", true, 3},         {"-2.5", true, -2.5},    {"1e3x", true, 1000},
      {".5", true, 0.5},       {"0x10", true, 0},       {"abc", false, 0},
      {"", false, 0},          {".", false, 0},         {"+-1", false, 0},
      {"inf", false, 0},       {"nan", false, 0},       {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -123;
    EXPECT_EQ(read_number(c.text, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : -123);
  }
}

using vt::Geom;

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    disp = srv.open();
    InitSets();
    llx = 0;
    urx = 10;
    lly = 0;
    ury = 10;
  }
  void TearDown() override { XCloseDisplay(disp); }

  // Builds the dialog with the parameters as they stand.
  void build() {
    hard_init();
    xtb_init(disp, screen, param_pixel("Foreground"), param_pixel("Background"),
             param_font("LabelFont"));
    plot = NewWindow("dialog", 1, 1, 0, 0, 1.0);
    ASSERT_NE(plot, 0u);
    dialog = make_dialog(RootWindow(disp, screen), plot, plot_record(plot), &ok, &outer);
    ASSERT_NE(dialog, 0u);
    void* info = nullptr;
    xtb_bt_get(ok.win, &info, nullptr);
    hi = static_cast<HardcopyDialogInfo*>(info);
    ASSERT_NE(hi, nullptr);
    kids = children(dialog);
  }

  std::vector<Window> children(Window w) { return vt::children(disp, w); }
  Geom geometry(Window w) { return vt::geometry(disp, w); }

  // A click as the toolbox sees it: the release runs the callback.
  xtb_hret click(Window button) {
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.display = disp;
    ev.xbutton.window = button;
    ev.xbutton.button = 1;
    return xtb_dispatch(&ev);
  }
  Window device_button(int row) { return children(hi->devices)[row]; }
  Window disposition_button(int index) { return children(hi->disposition)[index]; }

  std::string text(Window field) {
    char buf[XTB_TI_BUFSIZE];
    xtb_ti_get(field, buf, sizeof buf, nullptr);
    return buf;
  }
  void type(Window field, const std::string& keys) {
    char scratch[XTB_TI_BUFSIZE] = "";
    for (char c : keys) EXPECT_EQ(field_key(field, c, scratch, hi), XTB_CLAIMED);
  }
  std::vector<std::string> entries() {
    return {text(hi->name_field),        text(hi->dimension_field),
            text(hi->title_family_field), text(hi->title_size_field),
            text(hi->axis_family_field),  text(hi->axis_size_field)};
  }
  int document() {   // as a table row stores it
    int grey = 0;
    int on = xtb_bt_get(hi->document, nullptr, &grey);
    return grey ? 0 : on ? 2 : 1;
  }

  vt::XServer srv;
  Window plot = 0, dialog = 0;
  XtbFrame ok{}, outer{};
  HardcopyDialogInfo* hi = nullptr;
  std::vector<Window> kids;
};

TEST_F(Dialog, WidgetsInTheirOrderAndATidyLayout) {
  build();
  ASSERT_EQ(kids.size(), 24u);
  const Window fields[] = {hi->name_field,        hi->dimension_field,
                           hi->title_family_field, hi->title_size_field,
                           hi->axis_family_field,  hi->axis_size_field};
  const int field_index[] = {6, 10, 13, 15, 18, 20};
  const int field_max[] = {35, 10, 25, 10, 25, 10};
  EXPECT_EQ(kids[2], hi->devices);
  EXPECT_EQ(kids[4], hi->disposition);
  EXPECT_EQ(kids[8], hi->document);
  EXPECT_EQ(kids[21], ok.win);
  XFontStruct* lf = param_font("LabelFont");
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(kids[field_index[i]], fields[i]) << i;
    EXPECT_EQ(geometry(fields[i]).w,
              static_cast<unsigned>(field_max[i] * XTextWidth(lf, "8", 1) + 4))
        << i;
  }
  // One device button per table row, in table order.
  EXPECT_EQ(children(hi->devices).size(), static_cast<size_t>(hard_count));
  EXPECT_EQ(children(hi->disposition).size(), 2u);

  std::vector<Geom> g;
  for (Window k : kids) g.push_back(geometry(k));
  Geom box = geometry(dialog);
  EXPECT_EQ(box.border, 2u);
  EXPECT_EQ(outer.win, dialog);
  EXPECT_EQ(outer.width, box.w + 4);
  EXPECT_EQ(outer.height, box.h + 4);

  // Rows: side by side 4 apart, centred on one line.
  const std::vector<std::vector<int>> rows = {{1, 2}, {3, 4}, {5, 6}, {9, 10},
                                              {12, 13, 14, 15}, {17, 18, 19, 20}, {21, 22}};
  for (const auto& row : rows) {
    for (size_t i = 1; i < row.size(); i++) {
      SCOPED_TRACE(row[i]);
      EXPECT_EQ(g[row[i]].x, g[row[i - 1]].right() + 4);
      EXPECT_LE(std::abs(g[row[i]].mid_y() - g[row[i - 1]].mid_y()), 1);
    }
  }
  // Top to bottom, nothing overlapping, all inside the window.
  const int order[] = {0, 1, 3, 5, 23, 7, 9, 8, 11, 12, 16, 17, 21};
  for (size_t i = 1; i < std::size(order); i++)
    EXPECT_GE(g[order[i]].y, g[order[i - 1]].bottom()) << order[i];
  for (size_t i = 0; i < g.size(); i++) {
    EXPECT_GE(g[i].x, 2) << i;
    EXPECT_GE(g[i].y, 2) << i;
    EXPECT_LE(g[i].right(), static_cast<int>(box.w) - 2) << i;
    EXPECT_LE(g[i].bottom(), static_cast<int>(box.h) - 2) << i;
  }
  // The labels of the first three rows start at one left edge; the titles,
  // the separator, the document button and the buttons' row are centred.
  EXPECT_EQ(g[1].x, g[3].x);
  EXPECT_EQ(g[1].x, g[5].x);
  for (int i : {0, 23, 7, 8, 11, 16})
    EXPECT_LE(std::abs(g[i].mid_x() - static_cast<int>(box.w) / 2), 1) << i;
  EXPECT_LE(std::abs((g[21].x + g[22].right()) / 2 - static_cast<int>(box.w) / 2), 1);
  unsigned widest = 0;
  for (int i = 0; i < 23; i++) widest = std::max(widest, g[i].w + 2 * g[i].border);
  EXPECT_EQ(g[23].w, widest - 10);
  EXPECT_EQ(g[23].h, 1u);

  char* name = nullptr;
  ASSERT_TRUE(XFetchName(disp, dialog, &name));
  EXPECT_STREQ(name, "Hardcopy Dialog");
  XFree(name);
  Window transient = 0;
  EXPECT_TRUE(XGetTransientForHint(disp, dialog, &transient));
  EXPECT_EQ(transient, plot);
  XWindowAttributes wa;
  XGetWindowAttributes(disp, dialog, &wa);
  EXPECT_TRUE(wa.override_redirect);
  EXPECT_TRUE(wa.save_under);
  EXPECT_EQ(wa.map_state, IsUnmapped);
  EXPECT_EQ(wa.your_event_mask, 0);
}

TEST_F(Dialog, NoDeviceMeansEmptyEntries) {
  build();   // "Device" is empty by default
  EXPECT_EQ(xtb_br_get(hi->devices), -1);
  EXPECT_EQ(xtb_br_get(hi->disposition), 0);   // "To Device"
  for (const std::string& e : entries()) EXPECT_EQ(e, "");
}

TEST_F(Dialog, StartsWithTheNamedDeviceRow) {
  param_reset("Device", "Postscript");
  build();
  EXPECT_EQ(xtb_br_get(hi->devices), POSTSCRIPT);
  EXPECT_EQ(entries(), (std::vector<std::string>{"lpt1", "19", "Times-Bold", "18",
                                                  "Times-Roman", "12"}));
  EXPECT_EQ(document(), 1);
}

TEST_F(Dialog, DeviceAndDispositionMustMatchExactly) {
  param_reset("Device", "postscript");
  param_reset("Disposition", "to file");
  build();
  EXPECT_EQ(xtb_br_get(hi->devices), -1);
  EXPECT_EQ(xtb_br_get(hi->disposition), -1);
}

// A name is never cut: the field holds a whole path of its buffer's 1023
// bytes; a longer one (only a resource can give it) stays whole in the table
// and leaves the field empty rather than cut.
TEST_F(Dialog, FileOrDevIsKeptWhole) {
  const std::string name = "/" + std::string(1022, 'f');
  param_reset("Device", "HPGL");
  param_reset("Disposition", "To File");
  param_reset("FileOrDev", name.c_str());
  build();
  EXPECT_EQ(hard_devices[HPGL].default_file, name);
  EXPECT_EQ(hard_devices[HPGL].default_device, "lpt1");
  EXPECT_EQ(text(hi->name_field), name);

  click(disposition_button(0));
  const std::string huge = "/" + std::string(1999, 'f');
  hard_devices[HPGL].default_file = huge;
  testing::internal::CaptureStderr();
  click(disposition_button(1));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text(hi->name_field), "");
  EXPECT_EQ(hard_devices[HPGL].default_file, huge);
  EXPECT_EQ(err, "A name of 2000 characters does not fit in the dialog's field (at most 1023)\n");
}

TEST_F(Dialog, EachDeviceKeepsItsOwnEntries) {
  param_reset("Device", "Postscript");
  build();
  // A file name typed for "To File" survives a trip to "To Device".
  click(disposition_button(1));
  EXPECT_EQ(text(hi->name_field), "vorlin.ps");
  type(hi->name_field, "\x15/tmp/plot.ps");
  click(disposition_button(0));
  EXPECT_EQ(text(hi->name_field), "lpt1");
  click(disposition_button(1));
  EXPECT_EQ(text(hi->name_field), "/tmp/plot.ps");

  // Entries for PostScript, then over to HP-GL, whose document choice is
  // greyed and cannot be changed.
  click(hi->document);
  EXPECT_EQ(document(), 2);
  type(hi->dimension_field, "\x15" "12.5cm");
  type(hi->title_size_field, "\x08" "4");   // 18 -> 14
  click(device_button(HPGL));
  EXPECT_EQ(entries(), (std::vector<std::string>{"vorlin.hpgl", "19", "1", "8", "1", "6"}));
  EXPECT_EQ(document(), 0);
  EXPECT_EQ(xtb_bt_get(hi->document, nullptr, nullptr), 0);
  EXPECT_EQ(click(hi->document), XTB_CLAIMED);
  EXPECT_EQ(document(), 0);
  EXPECT_EQ(std::string(hard_devices[POSTSCRIPT].default_file), "/tmp/plot.ps");
  EXPECT_EQ(hard_devices[POSTSCRIPT].max_dimension, 12.5);
  EXPECT_EQ(hard_devices[POSTSCRIPT].title_size, 14);
  EXPECT_EQ(hard_devices[POSTSCRIPT].doc_option, 2);

  // Back: the numbers come back as the table holds them.
  click(device_button(POSTSCRIPT));
  EXPECT_EQ(entries(), (std::vector<std::string>{"/tmp/plot.ps", "12.5", "Times-Bold", "14",
                                                  "Times-Roman", "12"}));
  EXPECT_EQ(document(), 2);
  EXPECT_EQ(hard_devices[HPGL].doc_option, 0);

  // The selected device clicked again stores and reloads its own row.
  type(hi->axis_family_field, "\x15" "Courier");
  type(hi->axis_size_field, "\x15" "9.50");
  click(device_button(POSTSCRIPT));
  EXPECT_EQ(std::string(hard_devices[POSTSCRIPT].axis_font), "Courier");
  EXPECT_EQ(text(hi->axis_size_field), "9.5");

  // Names longer than the field is wide are kept whole, in the field and
  // in the table.
  type(hi->name_field, "\x15" "/a/very/long/path/name/for/the/plot/of/run/3.ps");
  click(device_button(POSTSCRIPT));
  EXPECT_EQ(text(hi->name_field), "/a/very/long/path/name/for/the/plot/of/run/3.ps");
  EXPECT_EQ(hard_devices[POSTSCRIPT].default_file, "/a/very/long/path/name/for/the/plot/of/run/3.ps");
}

TEST_F(Dialog, ValuesTooLongForAFieldLoseDigitsNotTheirPlace) {
  param_reset("Device", "HPGL");
  build();
  hard_devices[POSTSCRIPT].max_dimension = 123456789;
  hard_devices[POSTSCRIPT].title_size = 0.000123456;
  click(device_button(POSTSCRIPT));
  EXPECT_EQ(text(hi->dimension_field), "1.235e+08");
  EXPECT_EQ(text(hi->title_size_field), "0.0001235");
}

TEST_F(Dialog, FieldKeysEditAndRingTheBellWhenRefused) {
  param_reset("Device", "Postscript");
  build();
  // Bells, as the server reports them to any client that asks.
  Display* watcher = srv.open();
  int op, ev_base, err_base, major = XkbMajorVersion, minor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(watcher, &op, &ev_base, &err_base, &major, &minor));
  XkbSelectEvents(watcher, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(watcher, False);
  auto bells = [&] {
    XSync(disp, False);
    XSync(watcher, False);
    int n = 0;
    while (XPending(watcher)) {
      XEvent e;
      XNextEvent(watcher, &e);
      if (e.type == ev_base) n++;
    }
    return n;
  };
  Window dim = hi->dimension_field;   // holds 9 characters
  bells();
  struct Step {
    std::string keys;
    std::string after;
    int bells;
  } steps[] = {
      {"\x15", "", 0},           // control-U empties
      {"\x08", "", 1},           // backspace on empty: bell
      {"\x7f", "", 1},           // delete on empty: bell
      {"12345678", "12345678", 0},
      {"9", "123456789", 0},
      {"0", "123456789", 1},     // full
      {"\x08\x08", "1234567", 0},
      {"\x18", "", 0},           // control-X empties too
      {"\t", "", 1},             // not printable
      {"\x1b", "", 1},
      {"\xe9", "", 1},           // a byte above 127 arrives negative
      {" ~", " ~", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    type(dim, s.keys);
    EXPECT_EQ(text(dim), s.after);
    EXPECT_EQ(bells(), s.bells);
  }
  // The name and font family fields take a whole name of 1023 characters,
  // wider than they are, and refuse the next with the bell, never cutting.
  for (Window field : {hi->name_field, hi->title_family_field, hi->axis_family_field}) {
    const std::string name(XTB_TI_BUFSIZE - 1, 'F');
    type(field, "\x15" + name);
    EXPECT_EQ(bells(), 0);
    type(field, "G");
    EXPECT_EQ(bells(), 1);
    EXPECT_EQ(text(field), name);
  }
  XCloseDisplay(watcher);
}

TEST_F(Dialog, CancelFinishesAndTheDocumentButtonToggles) {
  build();
  EXPECT_EQ(click(kids[22]), XTB_FINISHED);
  EXPECT_EQ(xtb_bt_get(kids[22], nullptr, nullptr), 0);
  EXPECT_EQ(document_toggled(hi->document, 0, nullptr), XTB_CLAIMED);
  EXPECT_EQ(xtb_bt_get(hi->document, nullptr, nullptr), 1);
}

}  // namespace
