// Frame layout: nested rows and columns of widget frames, with margins,
// spacing and justification.  Windows are only moved, never resized.
#include <cstdio>
#include <cstdlib>

#include "xtb/xtb.h"
#include "xtb/xtb_internal.h"

namespace {

// A broken tree is a programming error: say what broke and stop.
[[noreturn]] void fmt_fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);   // unbuffered: abort loses nothing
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

// A row and a column are one layout with the axes swapped: the children
// follow each other along the line, spacing apart, and line up across it at
// its start, at its end or, for any other code, in its middle.
void fmt_line(XtbFmtNode* node, bool row, const int* along, const int* across,
              int start_just, int end_just, int* length, int* breadth) {
  const int n = node->count, p = node->margin, s = node->spacing;
  int thickest = 0, sum = 0;
  for (int i = 0; i < n; i++) {
    if (across[i] > thickest) thickest = across[i];
    sum += along[i];
  }
  int at = p;
  for (int i = 0; i < n; i++) {
    int off;
    if (node->just == start_just)
      off = p;
    else if (node->just == end_just)
      off = thickest - across[i] + p;
    else
      off = (thickest - across[i]) / 2 + p;
    if (row)
      xtb_fmt_addpos(node->children[i], at, off);
    else
      xtb_fmt_addpos(node->children[i], off, at);
    at += along[i] + s;
  }
  *length = (n - 1) * s + sum + 2 * p;
  *breadth = thickest + 2 * p;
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
      fmt_line(node, true, widths, heights, XTB_JUST_TOP, XTB_JUST_BOTTOM, width, height);
      return;
    case XTB_VERTICAL:
      fmt_line(node, false, heights, widths, XTB_JUST_LEFT, XTB_JUST_RIGHT, height, width);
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
  for (int i = 0; i < count; i++) XMoveWindow(toolbox.disp, frames[i].win, frames[i].x, frames[i].y);
}
