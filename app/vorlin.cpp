// Entry point: start-up in a fixed order (so every settings layer overrides
// the one before), then the one event loop of the program.
#include "app/vorlin.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/batch.h"
#include "app/follow.h"
#include "app/options.h"
#include "app/queries.h"
#include "app/settings.h"
#include "devices/hard_devices.h"
#include "devices/screen_text.h"
#include "devices/vorlinX.h"
#include "dialogs/dialog.h"
#include "dialogs/hardcopy.h"
#include "input/query.h"
#include "input/reader.h"
#include "params/params.h"
#include "plot/kinds.h"
#include "plot/events.h"
#include "plot/explore.h"
#include "plot/plot.h"
#include "plot/timeaxis.h"
#include "xtb/xtb.h"

namespace {

// Reads every named file, or standard input when none was named.  Returns
// the point count of the last read and adds the failed reads to *problems.
long read_all_data(int* problems) {
  long count = 0;
  // Queries are inputs too: standard input is read only when nothing is named.
  if (command_line().files.empty() && query_any()) return 0;
  if (command_line().files.empty()) {
    count = ReadInput(stdin, nullptr);
    if (count < 0) (*problems)++;
    return count;
  }
  int opened = 0;
  for (const char* name : command_line().files) {
    if (std::strcmp(name, "-") == 0) {
      // Standard input among the files, read where it stands.
      opened++;
      count = ReadInput(stdin, nullptr);
      if (count < 0) (*problems)++;
      continue;
    }
    const long got = ReadInputFile(name);
    if (got == kCannotOpen) {
      std::fprintf(stderr, "Warning:  cannot open file `%s': %s\n", name,
                   std::strerror(errno));
      continue;
    }
    opened++;
    count = got;
    if (count < 0) (*problems)++;
  }
  // Nothing at all to show is a problem, not an empty window (a binary
  // file is passed over without one).
  if (opened == 0 || rdFindMax() < 0) (*problems)++;
  return std::max(count, 0L);
}

Cursor zoom_cursor = None;   // made once, for every zoom

void plot_key(XEvent* event) {
  XKeyEvent* ev = &event->xkey;
  PlotWin* wi = plot_record(ev->window);
  if (wi == nullptr) return;
  char buffer[50];
  KeySym sym = NoSymbol;
  int n = XLookupString(ev, buffer, sizeof buffer, &sym, nullptr);
  // The view's keys: BackSpace, Home, the arrows, + and -.
  if (ExploreKey(ev->window, wi, sym)) return;
  for (int i = 0; i < n; i++) {
    switch (buffer[i]) {
      case 4:
        // The rest of this event would refer to the closed window.
        if (ClosePlotWindow(ev->window, wi)) return;
        break;
      case 3:
        plot_windows.count = 0;
        break;
      case 'h':
        PrintWindow(ev->window, wi);
        break;
      default:
        break;
    }
  }
}

void plot_press(XEvent* ev) {
  PlotWin* wi = plot_record(ev->xbutton.window);
  if (!wi) return;
  // Button 1 draws the rubber band; the others move the view in place.
  if (ev->xbutton.button != Button1 && ExplorePress(ev->xbutton.window, wi, &ev->xbutton)) return;
  plot_windows.count += HandleZoom(program_name(), &ev->xbutton, wi, zoom_cursor);
}

void plot_motion(XEvent* ev) {
  const Window win = ev->xmotion.window;
  PlotWin* wi = plot_record(win);
  if (!wi) return;
  // Only where the pointer is now matters.
  XEvent later;
  while (XCheckTypedWindowEvent(disp, win, MotionNotify, &later)) *ev = later;
  ExploreMotion(win, wi, ev->xmotion.x, ev->xmotion.y);
}

void plot_leave(XEvent* ev) {
  if (PlotWin* wi = plot_record(ev->xcrossing.window)) ExploreLeave(ev->xcrossing.window, wi);
}

void report_unknown(XEvent* ev) {
  if (plot_record(ev->xany.window))
    std::fprintf(stderr, "Unknown event type: %x\n", static_cast<unsigned>(ev->type));
}

// The main loop's table: what every loop serves, a plot window's keys and
// presses, and a report of any other event a plot window gets.
const EventTable& main_events() {
  static const EventTable table = [] {
    EventTable t = every_loop_events();
    for (EventHandler& h : t.on)
      if (!h) h = report_unknown;
    t.beyond = report_unknown;
    t.on[KeyPress] = plot_key;
    t.on[ButtonPress] = plot_press;
    // Delivered without being selected: copies with the default GC,
    // selection traffic, and releases that a drag's grab reported after it
    // had ended (or a quick click whose release came before the grab).
    // Nothing to do for a plot window.  Motion, selected for the pointer's
    // read-out, also comes late from a drag's grab: it is read out as well.
    for (int type : {GraphicsExpose, NoExpose, SelectionClear, SelectionRequest,
                     SelectionNotify, ButtonRelease, EnterNotify})
      t.on[type] = nullptr;
    t.on[MotionNotify] = plot_motion;
    t.on[LeaveNotify] = plot_leave;
    return t;
  }();
  return table;
}

// An axis shows time when its column was read as time stamps or the
// option says its numbers are seconds since 1970.  A logarithm of seconds
// since 1970 is no scale anyone reads: refused before anything is drawn.
void settle_time_axes() {
  if (param_bool("TimeX") && XAxisShows == AxisShows::kNumbers) XAxisShows = AxisShows::kTime;
  if (param_bool("TimeY") && YAxisShows == AxisShows::kNumbers) YAxisShows = AxisShows::kTime;
  const struct {
    AxisShows shows;
    const char* log;
    const char* text;
  } axes[] = {{XAxisShows, "LogX", "The X axis shows time: it cannot be logarithmic (-lnx).\n"},
              {YAxisShows, "LogY", "The Y axis shows time: it cannot be logarithmic (-lny).\n"}};
  for (const auto& a : axes) {
    if (a.shows != AxisShows::kNumbers && param_bool(a.log)) {
      std::fputs(a.text, stderr);
      std::exit(1);
    }
  }
}

Cursor make_zoom_cursor() {
  Cursor c = XCreateFontCursor(disp, XC_sizing);
  XColor fg = param_color("Foreground");
  XColor bg = param_color("Background");
  XRecolorCursor(disp, c, &fg, &bg);
  return c;
}

// Opens the display that -display or DISPLAY names.  Batch output needs
// none: without one it goes on without X resources, and colours and fonts
// are never converted.
void open_display(const char* display_name) {
  // Xlib would take an empty name for DISPLAY: one typed on purpose is a
  // mistake, not a wish for the default.
  if (display_name && !*display_name) argerror("empty display name", "-display");
  if (!display_name) display_name = "";
  disp = XOpenDisplay(display_name);
  if (!disp && !command_line().output_file) {
    // An empty name means the DISPLAY variable: name what was tried.
    // One line, and an ordinary failure: a batch job without a display
    // is a user's mistake, not a crash.
    const char* tried = XDisplayName(display_name);
    if (tried && *tried)
      std::fprintf(stderr, "%s: cannot open display `%s' (-o file writes the plot without one)\n",
                   program_name(), tried);
    else
      std::fprintf(stderr,
                   "%s: cannot open display: DISPLAY is not set (-o file writes the plot without one)\n",
                   program_name());
    std::exit(1);
  }
  if (disp) XSetErrorHandler(XErrHandler);
}

// Reads every input, or what the followed ones hold so far, and ends the
// run when any was bad.  Returns the length of the longest run.
long read_inputs() {
  llx = lly = std::numeric_limits<double>::infinity();
  urx = ury = -std::numeric_limits<double>::infinity();

  int problems = 0;
  // Fontconfig's start (several milliseconds) goes on while the data are
  // read, for the outputs that use it (PostScript measures its texts with
  // it): HP-GL/2 does only for texts beyond Latin-1, and a process short
  // of memory should not spend it there.
  if (!command_line().output_file || BatchNeedsFonts(command_line().output_file))
    load_fonts_early();
  const long count = command_line().follow ? follow_open(&problems) : read_all_data(&problems);
  // No hardcopy may replace the data it shows.
  if (command_line().files.empty()) hardcopy_protect("standard input", 0);
  for (const char* name : command_line().files) hardcopy_protect(name);
  fonts_loaded();
  if (problems) {
    std::fprintf(stderr, "Problems found with input data.\n");
    std::exit(1);
  }
  return count;
}

// -db: synchronous X and a dump of every setting.
void debug_settings() {
  if (disp) XSynchronize(disp, True);
  // Standard output may be carrying the plot itself.
  const bool plot_on_stdout =
      command_line().output_file && std::strcmp(command_line().output_file, "-") == 0;
  param_dump(plot_on_stdout ? stderr : stdout);
  std::fflush(stdout);
}

// The box of what the first window shows: the data's, on the axes' scales,
// widened to hold the bars.
// Values that a time axis shows but no calendar holds (seconds of 1e300)
// would leave the axis without a label and the user without a word.
void warn_outside_calendar() {
  const struct {
    AxisShows shows;
    double lo, hi;
    char name;
  } axes[] = {{XAxisShows, llx, urx, 'X'}, {YAxisShows, lly, ury, 'Y'}};
  for (const auto& a : axes) {
    if (a.shows == AxisShows::kNumbers || !(a.lo <= a.hi)) continue;
    if (std::fabs(a.lo) <= kTimeAxisLimit && std::fabs(a.hi) <= kTimeAxisLimit) continue;
    std::fprintf(stderr,
                 "Warning:  the %c values (%g to %g) are outside the calendar: a time axis "
                 "labels seconds from 1970 up to %g either way\n",
                 a.name, a.lo, a.hi, kTimeAxisLimit);
  }
}

void settle_data_box() {
  settle_time_axes();
  int flags = 0;
  if (param_bool("LogX")) flags |= 1;
  if (param_bool("LogY")) flags |= 2;
  Traverse(flags);
  kinds_take_box();
  warn_outside_calendar();

  if (!param_bool("BarGraph")) return;
  double width = param_dbl("BarWidth");
  double base = param_dbl("BarBase");
  // The default width of -1 means one device unit, not a data range to
  // take away.
  if (width > 0) {
    llx -= width;
    urx += width;
  }
  if (base < lly) lly = base;
  if (base > ury) ury = base;
}

// Opens the first window and serves events until the last window closes.
int run_windows(int argc, char** argv) {
  unsigned long fg = param_pixel("Foreground");
  unsigned long bg = param_pixel("Background");
  xtb_init(disp, screen, fg, bg, param_font("LabelFont"));
  xtb_set_trace(param_bool("Debug"));
  dialogs_install();

  double lo_x = param_dbl("XLowLimit");
  double lo_y = param_dbl("YLowLimit");
  double hi_x = param_dbl("XHighLimit");
  double hi_y = param_dbl("YHighLimit");
  FirstWindow first{argc, argv};
  Window main_window = NewWindow(program_name(), lo_x, lo_y, hi_x, hi_y, 1.0, &first);
  if (main_window == 0) {
    std::fprintf(stderr, "Main window would not open\n");
    std::exit(1);
  }
  if (command_line().follow) follow_start(main_window, argc, argv);

  zoom_cursor = make_zoom_cursor();
  plot_windows.count = 1;
  serve_until(main_events(), [] { return plot_windows.count <= 0; });
  if (command_line().follow) follow_stop();
  return 0;
}

}  // namespace

int vorlin_main(int argc, char** argv) {
  set_program_name(argv[0]);
  std::set_new_handler(out_of_memory);
  // Past a file-size limit (ulimit -f) a write fails with EFBIG and is
  // reported like a full disk, instead of the signal ending the program
  // with no word.
  std::signal(SIGXFSZ, SIG_IGN);
  const char* display_name = DisplayArg(argc, argv);
  ScanEarlyOptions(argc, argv);
  open_display(display_name);

  InitSets();
  ReadDefaults();
  ParseArgs(argc, argv, 0);
  rdParam = SetDataParam;
  rdKnownParams(DeviceSettingName);
  long count = read_inputs();
  ParseArgs(argc, argv, 1);
  // Queries start once the settings are final: whether they can be
  // aggregated depends on the axes and the marks.
  if (query_any() && !open_queries(&count)) std::exit(1);

  // One segment per point of the longest run; never an empty allocation.
  // Only what a drawing has written is ever read, so its pages are left
  // untouched until then.
  segment_space.size = size_t(std::max(count, 0L));
  segment_space.data = new Segment[std::max(segment_space.size, size_t(1))];

  // With or without a display: -rv -o a.png draws the same picture.
  if (param_bool("ReverseVideo")) ReverseIt();
  hard_init();
  if (param_bool("Debug")) debug_settings();
  settle_data_box();

  if (command_line().output_file) return BatchOutput(command_line().output_file);
  return run_windows(argc, argv);
}

bool XErrorIsRace(const XErrorEvent* ev) {
  // A window of ours can go (or be unmapped) between a request being sent
  // and reaching the server: a focus given on a click whose window has
  // just been taken down, a property set on a window gone meanwhile.  Every
  // X client meets these; window managers ignore them, and so do we.
  switch (ev->request_code) {
    case X_SetInputFocus:
      return ev->error_code == BadMatch || ev->error_code == BadWindow;
    case X_ChangeProperty:
      return ev->error_code == BadWindow;
    default:
      return false;
  }
}

int XErrHandler(Display* d, XErrorEvent* ev) {
  if (XErrorIsRace(ev)) return 0;
  char text[2048];
  char format[2048];
  char number[32];
  XGetErrorText(d, ev->error_code, text, sizeof text);
  std::fprintf(stderr, "X Error: %s\n", text);
  XGetErrorDatabaseText(d, "XlibMessage", "MajorCode", "Request Major code %d", format,
                        sizeof format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format comes from Xlib's own error database.
  std::fprintf(stderr, format, ev->request_code);
#pragma GCC diagnostic pop
  std::snprintf(number, sizeof number, "%d", ev->request_code);
  XGetErrorDatabaseText(d, "XRequest", number, "", text, sizeof text);
  std::fprintf(stderr, " (%s)\n", text);
  std::abort();
}

void ReverseIt() {
  // On a colour display the data keep their colours: turned black or white
  // they would vanish on the new background.
  for (int n = 0; screen_look.depth <= 3 && n < ATTR_SLOTS; n++) ReversePix(slot_params(n).color);
  ReversePix("Foreground");
  ReversePix("Border");
  ReversePix("ZeroColor");
  ReversePix("Background");
}

void ReversePix(const char* name) {
  ParamValue value;
  if (!param_get(name, &value)) {
    std::fprintf(stderr, "Cannot reverse color `%s'\n", name);
    return;
  }
  const XColor& c = value.as_color;
  if (c.red > 29999 || c.green > 29999 || c.blue > 29999)
    param_reset(name, "black");
  else
    param_reset(name, "white");
}

namespace {

// The runs a logarithmic axis left nothing of; never destroyed, so that
// they stay reachable to the end like every run.
std::vector<PointRun*>& left_out_runs = *new std::vector<PointRun*>;

bool showable(const PointRun* run, size_t i, int flags) {
  return (!(flags & 2) || run->y[i] > 0) && (!(flags & 1) || run->x[i] > 0);
}

// A run made of points [from, to) of another.
PointRun* copy_stretch(const PointRun* run, size_t from, size_t to) {
  auto* r = static_cast<PointRun*>(std::malloc(sizeof(PointRun)));
  const size_t n = to - from;
  auto* xs = static_cast<double*>(std::malloc(n * sizeof(double)));
  auto* ys = static_cast<double*>(std::malloc(n * sizeof(double)));
  if (!r || !xs || !ys) out_of_memory();
  std::memcpy(xs, run->x + from, n * sizeof(double));
  std::memcpy(ys, run->y + from, n * sizeof(double));
  *r = PointRun{};
  r->count = n;
  r->capacity = n;
  r->x = xs;
  r->y = ys;
  return r;
}

// The logarithms set s takes as read: y's only where its values are drawn
// on the left axis's scale as they are.
int set_scale_flags(int s, int flags) { return kinds_log_raw_y(s) ? flags : flags & ~2; }

// Points that a logarithmic axis cannot show (zero or negative there) are
// left out and their run is cut where they stood, as at a missing value;
// one warning per input names the count.  Only when nothing at all is left
// does the run end, as it always did.
void leave_out_unshowable(int all_flags) {
  std::unordered_map<const PointRun*, const char*> source;
  std::vector<std::pair<const char*, long>> per_input;
  bool y_bad = false, any_left = false;
  for (int s = 0; s < MAXSETS; s++) {
    PlotSet& set = PlotData[s];
    const int flags = set_scale_flags(s, all_flags);
    for (PointRun** link = &set.runs; *link;) {
      PointRun* run = *link;
      const size_t n = run->count;
      long bad = 0;
      for (size_t i = 0; i < n; i++) {
        if (showable(run, i, flags)) continue;
        ++bad;
        if ((flags & 2) && !(run->y[i] > 0)) y_bad = true;
      }
      if (bad == 0) {
        any_left = any_left || n > 0;
        link = &run->next;
        continue;
      }
      if (source.empty())
        for (const auto& [r, file] : rdRunSources()) source.emplace(r, file);
      const auto it = source.find(run);
      const char* file = it == source.end() ? nullptr : it->second;
      auto counted = std::find_if(per_input.begin(), per_input.end(),
                                  [&](const auto& p) { return p.first == file; });
      if (counted == per_input.end())
        per_input.emplace_back(file, bad);
      else
        counted->second += bad;
      // The stretches of showable points: the first stays in the run's own
      // arrays, each further one becomes a run of its own after it.
      PointRun* const after = run->next;
      PointRun* last = nullptr;
      size_t kept = 0;
      for (size_t i = 0; i < n;) {
        if (!showable(run, i, flags)) {
          i++;
          continue;
        }
        size_t j = i;
        while (j < n && showable(run, j, flags)) j++;
        if (!last) {
          std::memmove(run->x, run->x + i, (j - i) * sizeof(double));
          std::memmove(run->y, run->y + i, (j - i) * sizeof(double));
          kept = j - i;
          last = run;
        } else {
          PointRun* r = copy_stretch(run, i, j);
          last->next = r;
          last = r;
        }
        i = j;
      }
      if (!last) {
        // Nothing of it is left: out of the set's list, and kept with
        // everything read until the end (the reader may still point at it,
        // as at the last run it filled).
        left_out_runs.push_back(run);
        *link = after;
        continue;
      }
      run->count = kept;
      last->next = after;
      any_left = true;
      link = &last->next;
    }
  }
  if (!any_left && !per_input.empty()) {
    if (y_bad || !(all_flags & 1))
      std::fprintf(stderr,
                   "Cannot plot non-positive Y values\n"
                   "when the logarithmic option is selected.\n");
    else
      std::fprintf(stderr,
                   "Cannot plot non-positive X values\n"
                   "when the logarithmic option is selected.\n");
    std::exit(1);
  }
  for (const auto& [file, count] : per_input)
    std::fprintf(stderr,
                 "Warning:  %ld points that a logarithmic axis cannot show left out in `%s'\n",
                 count, file ? file : "standard input");
}

}  // namespace

namespace {

// The box of a run as read: the stretches whose box the reader found while
// reading them (known, in the order read) are not looked at again.
PointBox read_box(const PointRun* run, const std::vector<const KnownBox*>* known) {
  PointBox box = empty_box();
  size_t at = 0;
  if (known)
    for (const KnownBox* k : *known) {
      if (k->from < at || k->to > run->count) continue;
      widen_box(box, points_box(run->x + at, run->y + at, k->from - at));
      widen_box(box, k->box);
      at = k->to;
    }
  widen_box(box, points_box(run->x + at, run->y + at, run->count - at));
  return box;
}

}  // namespace

void Traverse(int all_flags) {
  if (all_flags) leave_out_unshowable(all_flags);
  std::unordered_map<const PointRun*, std::vector<const KnownBox*>> known;
  if (!all_flags)
    for (const KnownBox& k : rdKnownBoxes()) known[k.run].push_back(&k);
  for (int s = 0; s < MAXSETS; s++) {
    const int flags = set_scale_flags(s, all_flags);
    for (PointRun* run = PlotData[s].runs; run; run = run->next) {
      for (size_t i = 0; flags && i < run->count; i++) {
        if (flags & 2) run->y[i] = std::log10(run->y[i]);
        if (flags & 1) run->x[i] = std::log10(run->x[i]);
      }
      const auto it = known.find(run);
      const PointBox b = read_box(run, it == known.end() ? nullptr : &it->second);
      if (b.lo_x < llx) llx = b.lo_x;
      if (b.hi_x > urx) urx = b.hi_x;
      if (b.lo_y < lly) lly = b.lo_y;
      if (b.hi_y > ury) ury = b.hi_y;
    }
  }
}
