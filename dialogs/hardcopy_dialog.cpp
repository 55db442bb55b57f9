// The hardcopy dialog: device, disposition, file or device name and the
// optional parameters, laid out once and reshown for whichever window asks.
// The device table's rows are its memory: each device keeps its own entries.
#include "dialogs/hardcopy_dialog.h"

#include <X11/cursorfont.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/display.h"
#include "dialogs/dialog.h"
#include "dialogs/hardcopy.h"
#include "dialogs/popup.h"
#include "params/params.h"
#include "plot/events.h"
#include "plot/plot.h"

namespace {

XtbFrame overall{};   // the dialog's window and outer size; win 0 until built
XtbFrame ok_frame{};  // the OK button, whose info is the dialog's record
const char* const disposition_names[] = {"To Device", "To File"};
enum { TO_DEVICE = 0, TO_FILE = 1 };

int done = 0;     // set by OK or Cancel: the dialog's loop ends

// How long the plot window says where its hardcopy went.
constexpr double kNoteSeconds = 6;

// The dialog's widgets, in the order they are made.
enum WidgetId {
  HEADING, DEVICE_LABEL, DEVICES, DISPOSITION_LABEL, DISPOSITIONS, NAME_LABEL, NAME,
  OPTIONAL_HEADING, DOCUMENT, DIMENSION_LABEL, DIMENSION,
  TITLE_FONT_LABEL, TITLE_FAMILY_LABEL, TITLE_FAMILY, TITLE_SIZE_LABEL, TITLE_SIZE,
  AXIS_FONT_LABEL, AXIS_FAMILY_LABEL, AXIS_FAMILY, AXIS_SIZE_LABEL, AXIS_SIZE,
  OK, CANCEL,
  BAR,   // made last: as wide as the widest of the others
  WIDGET_COUNT
};

enum class WidgetKind {
  HEADING,        // a text in the title font
  LABEL,          // a text in the label font
  DEVICES,        // a button per row of the device table
  DISPOSITIONS,   // To Device, To File
  FIELD,          // a text field
  NAME_FIELD,     // a text field that scrolls to hold a whole name
  TOGGLE,         // a button that stays on or off
  BUTTON,         // OK and Cancel; OK's info is the dialog's record
};

struct WidgetRow {
  WidgetKind kind;
  const char* text;                     // a text, or a button's
  int chars;                            // a field's width in characters
  Window HardcopyDialogInfo::*keep;     // where the dialog's record keeps it
  XtbButtonFn pressed;                  // a button's callback
};

const WidgetRow widget_rows[BAR] = {
    {WidgetKind::HEADING, "Hardcopy Options", 0, nullptr, nullptr},
    {WidgetKind::LABEL, "Output device:", 0, nullptr, nullptr},
    {WidgetKind::DEVICES, nullptr, 0, &HardcopyDialogInfo::devices, nullptr},
    {WidgetKind::LABEL, "Disposition:", 0, nullptr, nullptr},
    {WidgetKind::DISPOSITIONS, nullptr, 0, &HardcopyDialogInfo::disposition, nullptr},
    {WidgetKind::LABEL, "File or Device Name:", 0, nullptr, nullptr},
    {WidgetKind::NAME_FIELD, nullptr, 35, &HardcopyDialogInfo::name_field, nullptr},
    {WidgetKind::HEADING, "Optional Parameters", 0, nullptr, nullptr},
    {WidgetKind::TOGGLE, "Include in Document", 0, &HardcopyDialogInfo::document,
     document_toggled},
    {WidgetKind::LABEL, "Maximum Dimension (cm):", 0, nullptr, nullptr},
    {WidgetKind::FIELD, nullptr, 10, &HardcopyDialogInfo::dimension_field, nullptr},
    {WidgetKind::LABEL, "Title Font", 0, nullptr, nullptr},
    {WidgetKind::LABEL, "Family:", 0, nullptr, nullptr},
    {WidgetKind::NAME_FIELD, nullptr, 25, &HardcopyDialogInfo::title_family_field, nullptr},
    {WidgetKind::LABEL, "Size (pnts):", 0, nullptr, nullptr},
    {WidgetKind::FIELD, nullptr, 10, &HardcopyDialogInfo::title_size_field, nullptr},
    {WidgetKind::LABEL, "Axis Font", 0, nullptr, nullptr},
    {WidgetKind::LABEL, "Family:", 0, nullptr, nullptr},
    {WidgetKind::NAME_FIELD, nullptr, 25, &HardcopyDialogInfo::axis_family_field, nullptr},
    {WidgetKind::LABEL, "Size (pnts):", 0, nullptr, nullptr},
    {WidgetKind::FIELD, nullptr, 10, &HardcopyDialogInfo::axis_size_field, nullptr},
    {WidgetKind::BUTTON, "  Ok  ", 0, nullptr, ok_pressed},
    {WidgetKind::BUTTON, "Cancel", 0, nullptr, cancel_pressed},
};

// The dialog's lines, top to bottom.  A line of one widget stands alone,
// centred; lines of the same group (above 0) are rows of one column, left
// aligned; a line of group 0 with several widgets is a centred row.
struct DialogLine {
  int group;
  std::vector<WidgetId> widgets;
};

const DialogLine dialog_lines[] = {
    {0, {HEADING}},
    {1, {DEVICE_LABEL, DEVICES}},
    {1, {DISPOSITION_LABEL, DISPOSITIONS}},
    {1, {NAME_LABEL, NAME}},
    {0, {BAR}},
    {0, {OPTIONAL_HEADING}},
    {2, {DIMENSION_LABEL, DIMENSION}},
    {0, {DOCUMENT}},
    {0, {TITLE_FONT_LABEL}},
    {3, {TITLE_FAMILY_LABEL, TITLE_FAMILY, TITLE_SIZE_LABEL, TITLE_SIZE}},
    {0, {AXIS_FONT_LABEL}},
    {4, {AXIS_FAMILY_LABEL, AXIS_FAMILY, AXIS_SIZE_LABEL, AXIS_SIZE}},
    {0, {OK, CANCEL}},
};

XtbFrame frames[WIDGET_COUNT];

constexpr int kTextSize = 1024;   // what the checks read a field into

HardcopyDialogInfo* info_of(void* info) { return static_cast<HardcopyDialogInfo*>(info); }

bool valid_device(int index) { return index >= 0 && index < hard_count; }

std::string field_text(Window field) {
  char text[kTextSize];
  xtb_ti_get(field, text, sizeof text, nullptr);
  return text;
}

void store_text(std::string* dst, Window field) { *dst = field_text(field); }

// A name from the table into its field, which holds any name a path can
// have up to the field's buffer; a longer one (only a resource can give it)
// is not cut behind the user's back: the field stays empty, with the bell
// and a word on standard error.
void load_text(Window field, const std::string& text) {
  if (xtb_ti_set(field, text.c_str(), nullptr)) return;
  xtb_ti_set(field, nullptr, nullptr);
  XBell(disp, 0);
  std::fprintf(stderr, "A name of %zu characters does not fit in the dialog's field (at most %d)\n",
               text.size(), XTB_TI_BUFSIZE - 1);
}

void store_number(double* dst, Window field, const char* warning) {
  double value;
  if (read_number(field_text(field).c_str(), &value))
    *dst = value;
  else
    do_error(warning);
}

// Shows a number as "%lg" does; a value too long for the field loses digits
// rather than leaving the field showing another device's entry.
void load_number(Window field, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%lg", value);
  for (int digits = 5; !xtb_ti_set(field, text, nullptr); digits--) {
    if (digits == 0) {
      xtb_ti_set(field, nullptr, nullptr);
      return;
    }
    std::snprintf(text, sizeof text, "%.*lg", digits, value);
  }
}

void store_name(HardcopyDevice& row, int disposition, Window field) {
  if (disposition == TO_DEVICE) store_text(&row.default_device, field);
  if (disposition == TO_FILE) store_text(&row.default_file, field);
}

void load_name(const HardcopyDevice& row, int disposition, Window field) {
  if (disposition == TO_DEVICE)
    load_text(field, row.default_device);
  else if (disposition == TO_FILE)
    load_text(field, row.default_file);
  else
    xtb_ti_set(field, nullptr, nullptr);
}

void store_row(HardcopyDialogInfo* hi, HardcopyDevice& row) {
  store_name(row, xtb_br_get(hi->disposition), hi->name_field);
  int grey = 0;
  int on = xtb_bt_get(hi->document, nullptr, &grey);
  row.doc_option = grey ? 0 : on ? 2 : 1;
  store_number(&row.max_dimension, hi->dimension_field, "Warning: can't read maximum dimension");
  store_text(&row.title_font, hi->title_family_field);
  store_number(&row.title_size, hi->title_size_field, "Warning: can't read title font size");
  store_text(&row.axis_font, hi->axis_family_field);
  store_number(&row.axis_size, hi->axis_size_field, "Warning: can't read axis font size");
}

void load_row(HardcopyDialogInfo* hi, const HardcopyDevice& row) {
  load_name(row, xtb_br_get(hi->disposition), hi->name_field);
  switch (row.doc_option) {
    case 0:
      xtb_bt_set(hi->document, 0, nullptr, 1);
      break;
    case 1:
      xtb_bt_set(hi->document, 0, nullptr, 0);
      break;
    case 2:
      xtb_bt_set(hi->document, 1, nullptr, 0);
      break;
    default:
      break;
  }
  load_number(hi->dimension_field, row.max_dimension);
  load_text(hi->title_family_field, row.title_font);
  load_number(hi->title_size_field, row.title_size);
  load_text(hi->axis_family_field, row.axis_font);
  load_number(hi->axis_size_field, row.axis_size);
}

// The window ends with OK or Cancel; it goes at once, even while an error
// box over it still runs its own loop.
void finish_dialog() {
  done = 1;
  if (overall.win) XUnmapWindow(disp, overall.win);
}

int index_of(const char* const* names, int count, const char* wanted) {
  for (int i = 0; i < count; i++)
    if (std::strcmp(names[i], wanted) == 0) return i;
  return -1;
}

// Makes the widgets of the table in order; the resources preselect the
// device and the disposition, and give the name to that device's row.
void make_widgets(Window dialog, HardcopyDialogInfo* hi) {
  XFontStruct* title_font = param_font("TitleFont");
  XFontStruct* label_font = param_font("LabelFont");
  const int device = hard_device_index(param_str("Device"));
  const int disposition = index_of(disposition_names, 2, param_str("Disposition"));
  // Every row of the table is a device button, in table order.
  std::vector<const char*> names;
  for (int i = 0; i < hard_count; i++) names.push_back(hard_devices[i].name);

  for (int id = 0; id < BAR; id++) {
    const WidgetRow& w = widget_rows[id];
    XtbFrame* f = &frames[id];
    switch (w.kind) {
      case WidgetKind::HEADING: xtb_to_new(dialog, w.text, title_font, f); break;
      case WidgetKind::LABEL: xtb_to_new(dialog, w.text, label_font, f); break;
      case WidgetKind::DEVICES:
        xtb_br_new(dialog, hard_count, names.data(), device, device_chosen, hi, f);
        break;
      case WidgetKind::DISPOSITIONS:
        xtb_br_new(dialog, 2, disposition_names, disposition, disposition_chosen, hi, f);
        break;
      case WidgetKind::FIELD: xtb_ti_new(dialog, "", w.chars, field_key, hi, f); break;
      // The names scroll rather than stop at the field's width.
      case WidgetKind::NAME_FIELD:
        xtb_ti_new_scrolling(dialog, "", w.chars, field_key, hi, f);
        break;
      case WidgetKind::TOGGLE:
      case WidgetKind::BUTTON: xtb_bt_new(dialog, w.text, w.pressed, hi, f); break;
    }
    if (w.keep) hi->*w.keep = f->win;
  }
  const char* file_or_dev = param_str("FileOrDev");
  if (file_or_dev[0] != '\0' && valid_device(device) && disposition >= 0) {
    HardcopyDevice& row = hard_devices[device];
    (disposition == TO_DEVICE ? row.default_device : row.default_file) = file_or_dev;
  }
  unsigned widest = 0;
  for (int id = 0; id < BAR; id++)
    if (frames[id].width > widest) widest = frames[id].width;
  xtb_bk_new(dialog, widest > 10 ? widest - 10 : 0, 1, &frames[BAR]);
}

XtbFmtNode* row_of(const DialogLine& line) {
  std::vector<XtbFmtNode*> children;
  for (WidgetId id : line.widgets) children.push_back(xtb_w(&frames[id]));
  children.push_back(nullptr);
  return xtb_fmt_branch(XTB_HORIZONTAL, XTB_JUST_CENTRE, 2, 4, children.data());
}

// Lays the lines out as the table says, and moves the widgets there.
void lay_out(int* width, int* height) {
  std::vector<XtbFmtNode*> top;
  const std::size_t count = std::size(dialog_lines);
  for (std::size_t i = 0; i < count;) {
    const DialogLine& line = dialog_lines[i];
    if (line.group == 0) {
      top.push_back(line.widgets.size() == 1 ? xtb_w(&frames[*line.widgets.begin()])
                                             : row_of(line));
      i++;
      continue;
    }
    std::vector<XtbFmtNode*> rows;
    for (; i < count && dialog_lines[i].group == line.group; i++)
      rows.push_back(row_of(dialog_lines[i]));
    rows.push_back(nullptr);
    top.push_back(xtb_fmt_branch(XTB_VERTICAL, XTB_JUST_LEFT, 2, 4, rows.data()));
  }
  top.push_back(nullptr);
  XtbFmtNode* dialog = xtb_fmt_branch(XTB_VERTICAL, XTB_JUST_CENTRE, 2, 4, top.data());
  xtb_fmt_free(xtb_fmt_do(dialog, width, height));
  xtb_mv_frames(WIDGET_COUNT, frames);
}

void set_cursor(Window dialog) {
  Cursor cursor = XCreateFontCursor(disp, XC_dotbox);
  XColor fg = param_color("Foreground");
  XColor bg = param_color("Background");
  XRecolorCursor(disp, cursor, &fg, &bg);
  XDefineCursor(disp, dialog, cursor);
}

}  // namespace

bool read_number(const char* text, double* value) {
  while (std::isspace(static_cast<unsigned char>(*text))) text++;
  if (*text == '+' && text[1] != '-') text++;
  double v = 0;
  auto [end, err] = std::from_chars(text, text + std::strlen(text), v);
  if (err != std::errc() || end == text || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

Window make_dialog(Window parent, Window win, PlotWin* wi, XtbFrame* okframe,
                   XtbFrame* frame) {
  Window dialog = popup_new(parent, "Hardcopy Dialog", win);
  *frame = XtbFrame{dialog, 0, 0, 0, 0};

  auto* hi = new HardcopyDialogInfo{};
  hi->record = wi;
  hi->window = win;
  make_widgets(dialog, hi);
  device_chosen(hi->devices, -1, xtb_br_get(hi->devices), hi);
  disposition_chosen(hi->disposition, -1, xtb_br_get(hi->disposition), hi);

  int width = 0, height = 0;
  lay_out(&width, &height);
  popup_size(dialog, width, height);
  set_cursor(dialog);

  frame->width = static_cast<unsigned>(width + 4);   // and the border
  frame->height = static_cast<unsigned>(height + 4);
  *okframe = frames[OK];
  return dialog;
}

void open_hardcopy_dialog(Window win, PlotWin* wi) {
  if (overall.win == 0) {
    make_dialog(RootWindow(disp, screen), win, wi, &ok_frame, &overall);
  } else {
    void* info = nullptr;
    xtb_bt_get(ok_frame.win, &info, nullptr);
    info_of(info)->record = wi;
    info_of(info)->window = win;
  }

  XWindowAttributes wa;
  XGetWindowAttributes(disp, win, &wa);
  int ox = 0, oy = 0;
  Window child;
  XTranslateCoordinates(disp, win, RootWindow(disp, screen), 0, 0, &ox, &oy, &child);
  int x = ox + wa.width / 2 - static_cast<int>(overall.width) / 2;
  int y = oy + wa.height / 2 - static_cast<int>(overall.height) / 2;
  // The dialog cannot be moved (no window manager frames it): keep it on the
  // screen, so that OK and Cancel can always be reached.
  int sw = DisplayWidth(disp, screen), sh = DisplayHeight(disp, screen);
  if (x + static_cast<int>(overall.width) > sw) x = sw - static_cast<int>(overall.width);
  if (y + static_cast<int>(overall.height) > sh) y = sh - static_cast<int>(overall.height);
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  popup_show(overall, x, y);

  done = 0;
  modal_loop(&done);
  XUnmapWindow(disp, overall.win);
}

xtb_hret device_chosen(Window, int prev, int now, void* info) {
  HardcopyDialogInfo* hi = info_of(info);
  if (valid_device(prev)) store_row(hi, hard_devices[prev]);
  if (valid_device(now)) load_row(hi, hard_devices[now]);
  return XTB_CLAIMED;
}

xtb_hret disposition_chosen(Window, int prev, int now, void* info) {
  HardcopyDialogInfo* hi = info_of(info);
  int dev = xtb_br_get(hi->devices);
  if (!valid_device(dev)) return XTB_CLAIMED;
  HardcopyDevice& row = hard_devices[dev];
  store_name(row, prev, hi->name_field);
  if (now == TO_DEVICE || now == TO_FILE) load_name(row, now, hi->name_field);
  return XTB_CLAIMED;
}

xtb_hret field_key(Window win, int ch, char*, void*) {
  bool refused = false;
  if (ch == 8 || ch == 127)
    refused = !xtb_ti_dch(win);
  else if (ch == 21 || ch == 24)
    xtb_ti_set(win, "", nullptr);
  else if (ch >= 32 && ch <= 126)
    refused = !xtb_ti_ins(win, ch);
  else
    refused = true;
  if (refused) XBell(disp, 0);
  return XTB_CLAIMED;
}

xtb_hret document_toggled(Window win, int, void*) {
  xtb_bt_set(win, !xtb_bt_get(win, nullptr, nullptr), nullptr, 0);
  return XTB_CLAIMED;
}

xtb_hret cancel_pressed(Window win, int, void*) {
  xtb_bt_set(win, 1, nullptr, 0);
  xtb_bt_set(win, 0, nullptr, 0);
  finish_dialog();
  return XTB_FINISHED;
}

namespace {

// The checks of OK, in order; the first failure is shown and the dialog
// stays.  Numbers must be finite and positive, and the dimension small
// enough that its micrometres fit the devices' integer sizes.
const char* check_entries(HardcopyDialogInfo* hi, double* dim, double* title_size,
                          double* axis_size) {
  if (!valid_device(xtb_br_get(hi->devices))) return "Must specify an output device\n";
  int fod = xtb_br_get(hi->disposition);
  if (fod != TO_DEVICE && fod != TO_FILE) return "Must specify `To File' or `To Device'\n";
  if (!read_number(field_text(hi->dimension_field).c_str(), dim) || *dim <= 0 ||
      *dim > kMaxDimension)
    return "Bad maximum dimension\n";
  if (!read_number(field_text(hi->title_size_field).c_str(), title_size) || *title_size <= 0)
    return "Bad title font size\n";
  if (!read_number(field_text(hi->axis_size_field).c_str(), axis_size) || *axis_size <= 0)
    return "Bad axis font size\n";
  return nullptr;
}

}  // namespace

xtb_hret ok_pressed(Window win, int, void* info) {
  HardcopyDialogInfo* hi = info_of(info);
  xtb_bt_set(win, 1, nullptr, 0);
  double dim = 0, title_size = 0, axis_size = 0;
  if (const char* problem = check_entries(hi, &dim, &title_size, &axis_size)) {
    do_error(problem);
    xtb_bt_set(win, 0, nullptr, 0);
    return XTB_CLAIMED;
  }
  const HardcopyDevice& row = hard_devices[xtb_br_get(hi->devices)];
  int fod = xtb_br_get(hi->disposition);
  std::string name = field_text(hi->name_field);
  int document = xtb_bt_get(hi->document, nullptr, nullptr);
  std::string title_family = field_text(hi->title_family_field);
  std::string axis_family = field_text(hi->axis_family_field);
  const HardcopyJob job{.init = row.init,
                        .device_command = fod == TO_DEVICE ? row.device_command.c_str() : nullptr,
                        .name = name.c_str(),
                        .max_dimension = dim,
                        .title_family = title_family.c_str(),
                        .title_size = title_size,
                        .axis_family = axis_family.c_str(),
                        .axis_size = axis_size,
                        .document = document};
  std::string where;
  const bool written = do_hardcopy(hi->record, job, &where);
  xtb_bt_set(win, 0, nullptr, 0);
  // After a failure the entries stay up, to be corrected.
  if (!written) return XTB_CLAIMED;
  finish_dialog();
  ShowNote(hi->window, where.c_str(), kNoteSeconds);
  return XTB_FINISHED;
}

void dialogs_install() {
  plot_hooks.error = do_error;
  plot_hooks.message = msg_box;
  plot_hooks.dismiss = dismiss_error;
  plot_hooks.hardcopy = open_hardcopy_dialog;
}
