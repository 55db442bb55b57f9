// The modal message box: a title, the message lines and a Dismiss button.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/display.h"
#include "dialogs/dialog.h"
#include "dialogs/popup.h"
#include "params/params.h"
#include "plot/events.h"

namespace {

constexpr const char* kErrorTitle = "Vorlin Error";

struct MsgBoxInfo {
  Window title;
  Window button;
  std::vector<Window> lines;   // one label per message line, in order
  Window box;
  int done;                    // set by the box's own Dismiss
  std::string title_text, text;
};

// Boxes that exist, so that a Dismiss finds its own box: boxes nest, and a
// box further down the stack may be dismissed while a newer one runs.
std::vector<MsgBoxInfo*> boxes;

}  // namespace

// Takes the next line of the text into *line.  An empty line between two
// others is a line of its own; only the end of the text (or a null cursor)
// ends the walk, so a trailing newline adds nothing.
bool next_line(const char** cursor, std::string* line) {
  const char* start = *cursor;
  if (start == nullptr || *start == '\0') return false;
  const size_t n = std::strcspn(start, "\n");
  line->assign(start, n);
  *cursor = start[n] == '\n' ? start + n + 1 : start + n;
  return true;
}

namespace {

void take_down(MsgBoxInfo* info) {
  info->done = 1;
  // Its loop may be waiting under a newer one: the box goes at once.
  XUnmapWindow(disp, info->box);
}

}  // namespace

xtb_hret dismiss_pressed(Window win, int, void*) {
  xtb_bt_set(win, 1, nullptr, 0);
  xtb_bt_set(win, 0, nullptr, 0);
  for (MsgBoxInfo* info : boxes)
    if (info->button == win) take_down(info);
  return XTB_FINISHED;
}

void dismiss_error(const char* text) {
  for (MsgBoxInfo* info : boxes)
    if (!info->done && info->title_text == kErrorTitle && info->text == text) take_down(info);
}

// The pieces of a line that fit in width pixels as labels of font: broken
// after the last blank or slash that fits (a path reads best broken at its
// folders), else after as many whole characters as fit.
std::vector<std::string> wrap_line(const std::string& line, XFontStruct* font, int width) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    // The longest stretch from start that fits, ending on a whole
    // character; a label is its text's width plus 2.
    int used = 2;
    size_t n = 0, k = start;
    for (; k < line.size(); k++) {
      used += XTextWidth(font, &line[k], 1);
      if (used > width) break;
      if (k + 1 == line.size() || (static_cast<unsigned char>(line[k + 1]) & 0xC0) != 0x80)
        n = k + 1 - start;
    }
    if (k == line.size()) break;
    if (n == 0) n = 1;   // not even one character fits: one per piece
    size_t cut = n;
    for (size_t j = n; j > n / 2; j--) {
      if (line[start + j - 1] == ' ' || line[start + j - 1] == '/') {
        cut = j;
        break;
      }
    }
    pieces.push_back(line.substr(start, cut));
    start += cut;
  }
  pieces.push_back(line.substr(start));
  return pieces;
}

Window make_msg_box(const char* text, const char* title, XtbFrame* frame, const char* button) {
  XFontStruct* title_font = param_font("TitleFont");
  XFontStruct* label_font = param_font("LabelFont");
  Window root = RootWindow(disp, screen);
  Window box = popup_new(root, "Error Dialog", root);

  auto* info = new MsgBoxInfo{};
  info->box = box;
  info->title_text = title ? title : "";
  info->text = text ? text : "";
  boxes.push_back(info);
  XtbFrame tf, bf;
  xtb_to_new(box, title ? title : "", title_font, &tf);
  info->title = tf.win;
  unsigned width = tf.width;
  xtb_bt_new(box, button, dismiss_pressed, nullptr, &bf);
  info->button = bf.win;
  if (bf.width > width) width = bf.width;

  // A line wider than the screen (a long path) is wrapped: the box, its
  // margins and its border stay on the screen.
  const int room = std::max(DisplayWidth(disp, screen) - 6 - 4 - 16, 64);
  std::vector<XtbFrame> lf;
  const char* cursor = text;
  std::string line;
  while (next_line(&cursor, &line)) {
    for (const std::string& piece : wrap_line(line, label_font, room)) {
      XtbFrame f;
      xtb_to_new(box, piece.c_str(), label_font, &f);
      info->lines.push_back(f.win);
      lf.push_back(f);
      if (f.width > width) width = f.width;
    }
  }

  int W = static_cast<int>(width) + 6;
  XMoveWindow(disp, tf.win, W / 2 - static_cast<int>(tf.width) / 2, 3);
  int y = 3 + static_cast<int>(tf.height) + 1;
  for (const XtbFrame& f : lf) {
    XMoveWindow(disp, f.win, 3, y);
    y += static_cast<int>(f.height) + 1;
  }
  XMoveWindow(disp, bf.win, W / 2 - static_cast<int>(bf.width) / 2, y);
  int H = y + static_cast<int>(bf.height) + 3;

  popup_size(box, W, H);

  frame->win = box;
  frame->x = 0;
  frame->y = 0;
  frame->width = static_cast<unsigned>(W + 4);
  frame->height = static_cast<unsigned>(H + 4);
  xtb_register(box, nullptr, info);
  return box;
}

void del_msg_box(Window win) {
  void* data = nullptr;
  if (!xtb_unregister(win, &data)) return;
  auto* info = static_cast<MsgBoxInfo*>(data);
  xtb_to_del(info->title);
  void* unused;
  xtb_bt_del(info->button, &unused);
  for (Window w : info->lines) xtb_to_del(w);
  boxes.erase(std::find(boxes.begin(), boxes.end(), info));
  delete info;
  XDestroyWindow(disp, win);
}

namespace {

// Builds the box and shows it centred on the screen.
MsgBoxInfo* show_centred(const char* title, const char* text, const char* button) {
  XtbFrame frame;
  Window box = make_msg_box(text, title, &frame, button);

  Window root;
  int rx, ry;
  unsigned rw, rh, rbw, rdepth;
  XGetGeometry(disp, RootWindow(disp, screen), &root, &rx, &ry, &rw, &rh, &rbw, &rdepth);
  int x = static_cast<int>(rw) / 2 - static_cast<int>(frame.width) / 2;
  int y = static_cast<int>(rh) / 2 - static_cast<int>(frame.height) / 2;
  popup_show(frame, x, y);
  return static_cast<MsgBoxInfo*>(xtb_lookup(box));
}

}  // namespace

void msg_box(const char* title, const char* text) {
  MsgBoxInfo* info = show_centred(title, text, "Dismiss");
  const Window box = info->box;
  // Toolbox windows keep working and plot windows keep their pictures;
  // their keys and buttons are dropped.  Only this box's Dismiss ends it.
  modal_loop(&info->done);

  del_msg_box(box);
}

Window open_msg_box(const char* title, const char* text, const char* button, const int** pressed,
                    Window* button_window) {
  MsgBoxInfo* info = show_centred(title, text, button);
  *pressed = &info->done;
  *button_window = info->button;
  return info->box;
}

void do_error(const char* text) { msg_box(kErrorTitle, text); }
