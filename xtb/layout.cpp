// Frame layout: nested rows and columns of widget frames, with margins,
// spacing and justification.  Windows are only moved, never resized.
#include <cstdio>
#include <cstdlib>

#include "xtb/xtb.h"
#include "xtb/xtb_internal.h"

namespace {

// A broken tree is a programming error: say what broke and stop.
[[noreturn]] void fmt_fatal(const char* message) {
  std::printf("%s\n", message);
  std::fflush(stdout);   // abort does not flush
  std::abort();
}

void xtb_fmt_setpos(XtbFmtNode* node, int x, int y) {
  switch (node->type) {
    case XTB_WIDGET:
      node->frame->x = x;
      node->frame->y = y;
      return;
    case XTB_BRANCH:
      for (int i = 0; i < node->count; i++) xtb_fmt_setpos(node->children[i], x, y);
      return;
    default:
      fmt_fatal("bad type");
  }
}

void xtb_fmt_addpos(XtbFmtNode* node, int dx, int dy) {
  switch (node->type) {
    case XTB_WIDGET:
      node->frame->x += dx;
      node->frame->y += dy;
      return;
    case XTB_BRANCH:
      for (int i = 0; i < node->count; i++) xtb_fmt_addpos(node->children[i], dx, dy);
      return;
    default:
      fmt_fatal("bad type");
  }
}

void xtb_fmt_hort(XtbFmtNode* node, const int* widths, const int* heights, int* width,
                  int* height) {
  const int n = node->count, p = node->margin, s = node->spacing;
  int tallest = 0, sum = 0;
  for (int i = 0; i < n; i++) {
    if (heights[i] > tallest) tallest = heights[i];
    sum += widths[i];
  }
  int x = p;
  for (int i = 0; i < n; i++) {
    int y;
    switch (node->just) {
      case XTB_JUST_TOP:
        y = p;
        break;
      case XTB_JUST_BOTTOM:
        y = tallest - heights[i] + p;
        break;
      default:
        y = (tallest - heights[i]) / 2 + p;
        break;
    }
    xtb_fmt_addpos(node->children[i], x, y);
    x += widths[i] + s;
  }
  *width = (n - 1) * s + sum + 2 * p;
  *height = tallest + 2 * p;
}

void xtb_fmt_vert(XtbFmtNode* node, const int* widths, const int* heights, int* width,
                  int* height) {
  const int n = node->count, p = node->margin, s = node->spacing;
  int widest = 0, sum = 0;
  for (int i = 0; i < n; i++) {
    if (widths[i] > widest) widest = widths[i];
    sum += heights[i];
  }
  int y = p;
  for (int i = 0; i < n; i++) {
    int x;
    switch (node->just) {
      case XTB_JUST_LEFT:
        x = p;
        break;
      case XTB_JUST_RIGHT:
        x = widest - widths[i] + p;
        break;
      default:
        x = (widest - widths[i]) / 2 + p;
        break;
    }
    xtb_fmt_addpos(node->children[i], x, y);
    y += heights[i] + s;
  }
  *width = widest + 2 * p;
  *height = (n - 1) * s + sum + 2 * p;
}

// Bottom-up: every child is laid out relative to its own corner, then the
// branch shifts each child's whole subtree into place.
void xtb_fmt_top(XtbFmtNode* node, int* width, int* height) {
  switch (node->type) {
    case XTB_WIDGET:
      *width = static_cast<int>(node->frame->width);
      *height = static_cast<int>(node->frame->height);
      return;
    case XTB_BRANCH:
      break;
    default:
      fmt_fatal("bad type");
  }
  int widths[XTB_MAX_CHILDREN], heights[XTB_MAX_CHILDREN];
  for (int i = 0; i < node->count; i++) xtb_fmt_top(node->children[i], &widths[i], &heights[i]);
  switch (node->direction) {
    case XTB_HORIZONTAL:
      xtb_fmt_hort(node, widths, heights, width, height);
      return;
    case XTB_VERTICAL:
      xtb_fmt_vert(node, widths, heights, width, height);
      return;
    default:
      fmt_fatal("bad direction");
  }
}

}  // namespace

XtbFmtNode* xtb_w(XtbFrame* frame) {
  auto* node = new XtbFmtNode{};
  node->type = XTB_WIDGET;
  node->frame = frame;
  return node;
}

XtbFmtNode* xtb_fmt_branch(int direction, int just, int margin, int spacing,
                           XtbFmtNode* const* children) {
  auto* node = new XtbFmtNode{};
  node->type = XTB_BRANCH;
  node->direction = direction;
  node->just = just;
  node->margin = margin;
  node->spacing = spacing;
  for (; children[node->count] != nullptr; node->count++) {
    if (node->count == XTB_MAX_CHILDREN) fmt_fatal("too many branches\n");
    node->children[node->count] = children[node->count];
  }
  return node;
}

XtbFmtNode* xtb_fmt_do(XtbFmtNode* top, int* width, int* height) {
  xtb_fmt_setpos(top, 0, 0);
  xtb_fmt_top(top, width, height);
  return top;
}

void xtb_fmt_free(XtbFmtNode* node) {
  if (node == nullptr) return;
  if (node->type == XTB_BRANCH)
    for (int i = 0; i < node->count; i++) xtb_fmt_free(node->children[i]);
  delete node;
}

void xtb_mv_frames(int count, XtbFrame frames[]) {
  for (int i = 0; i < count; i++) XMoveWindow(t_disp, frames[i].win, frames[i].x, frames[i].y);
}
