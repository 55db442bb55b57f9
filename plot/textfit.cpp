// Fitting texts into the plot: cells, the middle ellipsis, the legend's plan
// and text boxes.
#include "plot/textfit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/data.h"
#include "params/params.h"
#include "plot/kinds.h"
#include "plot/plot.h"

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of the start of character n (or the end).
std::size_t offset_of(const char* text, int n) {
  std::size_t i = 0;
  for (int k = 0; text[i] && k <= n; i++)
    if (!continuation(static_cast<unsigned char>(text[i])) && k++ == n) return i;
  return i;
}

}  // namespace

int text_cells(const char* text) {
  int n = 0;
  for (const char* p = text; p && *p; p++) n += !continuation(static_cast<unsigned char>(*p));
  return n;
}

std::string middle_ellipsis(const char* text, int cells) {
  const int have = text_cells(text);
  if (have <= cells) return text;
  if (cells < 1) return {};
  const int keep = cells - 1;
  const int head = keep / 2;
  const int tail = keep - head;
  std::string out(text, offset_of(text, head));
  out += kEllipsis;
  out += text + offset_of(text, have - tail);
  return out;
}

int text_width(const OutDevice& dev, const std::string& text, int style) {
  return dev.text_width(dev, text.c_str(), style);
}

std::string fit_width(const OutDevice& dev, const char* text, int width, int style) {
  const int cells = text_cells(text);
  if (text_width(dev, text, style) <= width) return text;
  // The most cells that fit: widths grow with the cells kept.
  int lo = 0, hi = cells - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (text_width(dev, middle_ellipsis(text, mid), style) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return middle_ellipsis(text, lo);
}

int legend_name_limit(const OutDevice& dev) {
  if (dev.axis_char_width <= 0) return 0;
  return std::max(0, (dev.area_width / 3 - dev.border_pad) / dev.axis_char_width);
}

int legend_name_room(const OutDevice& dev) {
  return legend_name_limit(dev) * std::max(dev.axis_char_width, 0);
}

std::string legend_name(const OutDevice& dev, const char* name) {
  return fit_width(dev, name ? name : "", legend_name_room(dev), TEXT_AXIS);
}

std::string legend_more_text(const OutDevice& dev, int hidden, int width) {
  const std::string count = std::string(kEllipsis) + " " + std::to_string(hidden);
  if (text_width(dev, count + " more", TEXT_AXIS) <= width) return count + " more";
  return fit_width(dev, count.c_str(), width, TEXT_AXIS);
}

int legend_floor(const PlotWin* wi) {
  return wi->plot_bottom - wi->device.axis_char_height;
}

LegendPlan legend_plan(const PlotWin* wi) {
  const OutDevice& dev = wi->device;
  const int ah = dev.axis_char_height;
  const int room = legend_name_room(dev);
  int sets = 0, widest = 0;
  const PlotSet* const drawn = drawn_sets();
  for (int s = 0; s < MAXSETS; s++) {
    const PlotSet& set = drawn[s];
    if (!set.runs) continue;
    sets++;
    widest = std::max(widest, text_width(dev, legend_name(dev, set.name), TEXT_AXIS));
  }
  // Entries that fit above the floor, one line each.
  int fit = 0;
  for (int y = wi->plot_top; fit < sets && y + ah + 2 < legend_floor(wi); y += 2 + ah + dev.border_pad)
    fit++;
  LegendPlan plan;
  plan.shown = sets;
  if (fit < sets && fit > 0) {
    plan.shown = fit - 1;
    plan.hidden = sets - plan.shown;
    widest = std::max(widest, text_width(dev, legend_more_text(dev, plan.hidden, room), TEXT_AXIS));
  } else if (fit < sets) {
    plan.shown = 0;
  }
  plan.name_width = widest;
  return plan;
}

TextBox text_box(const OutDevice& dev, int x, int y, int cells, int just, int style) {
  const int w = cells * (style == TEXT_TITLE ? dev.title_char_width : dev.axis_char_width);
  const int h = style == TEXT_TITLE ? dev.title_char_height : dev.axis_char_height;
  int left = x, top = y;
  justify_box(just, w, h, left, top);
  return {left, top, left + w, top + h};
}

TextBox text_box(const OutDevice& dev, int x, int y, const std::string& text, int just,
                 int style) {
  const int w = text_width(dev, text, style);
  const int h = style == TEXT_TITLE ? dev.title_char_height : dev.axis_char_height;
  int left = x, top = y;
  justify_box(just, w, h, left, top);
  return {left, top, left + w, top + h};
}

namespace {

// Where the title goes, before the text below it is looked at.
TitlePlan place_title(const PlotWin* wi, int unit_drop) {
  const OutDevice& dev = wi->device;
  const int W = dev.area_width;
  const int bdr = dev.border_pad;
  const int tw = dev.title_char_width;
  const char* title = param_str("TitleText");
  TitlePlan plan{W / 2, dev.axis_pad, title, unit_drop};
  const TextBox box = text_box(dev, plan.x, plan.y, std::string(title), JUST_CENTER_UPPER,
                               TEXT_TITLE);
  // The buttons' box, with a gap of one border pad.
  const bool buttons = wi->button_right > 0 && wi->button_bottom > 0;
  const TextBox row{0, 0, wi->button_right + bdr, wi->button_bottom};
  const bool clear = !buttons || !box.overlaps(row);
  if (clear && box.left >= 0 && box.right <= W) return plan;

  const int w = box.right - box.left;
  if (buttons && dev.axis_pad < wi->button_bottom && w <= W - bdr - row.right) {
    plan.x = row.right + (W - bdr - row.right) / 2;
    return plan;
  }
  if (buttons && dev.axis_pad < wi->button_bottom) {
    plan.y = wi->button_bottom + bdr;
    plan.drop = std::max(unit_drop, plan.y - dev.axis_pad);
  }
  if (tw > 0) plan.text = fit_width(dev, title, std::max(0, W - 2 * bdr), TEXT_TITLE);
  return plan;
}

}  // namespace

TitlePlan title_plan(const PlotWin* wi) {
  const OutDevice& dev = wi->device;
  const int bdr = dev.border_pad;
  const int aw = dev.axis_char_width;
  const int ah = dev.axis_char_height;
  const int th = dev.title_char_height;
  // The y unit text below the title starts at the left edge: it too keeps
  // clear of the buttons.
  const int unit_top = th + 2 * bdr;
  const int unit_drop =
      wi->button_bottom > 0 ? std::max(0, wi->button_bottom + bdr - unit_top) : 0;
  TitlePlan plan = place_title(wi, unit_drop);
  // And of the title, where a narrow window puts the title over it: the
  // unit text with " x 10" and a raised exponent of up to three characters
  // reaches half a line above its top.
  const TextBox title = text_box(dev, plan.x, plan.y, plan.text, JUST_CENTER_UPPER, TEXT_TITLE);
  const int cells = text_cells(param_str("YUnitText")) + 8;
  const TextBox unit{bdr, unit_top + plan.drop + ah / 2 - ah, bdr + cells * aw,
                     unit_top + plan.drop + ah};
  if (title.overlaps(unit)) plan.drop += title.bottom - unit.top;
  return plan;
}
