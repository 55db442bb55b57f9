// Command-line options: pass 0 checks everything and collects the data file
// names, pass 1 applies the options once the data files have been read, so
// the command line overrides parameter lines in the files.
#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/display.h"
#include "devices/hard_devices.h"
#include "input/query.h"
#include "input/reader.h"
#include "input/table.h"
#include "input/timeparse.h"
#include "params/params.h"
#include "plot/kinds.h"

namespace {

CommandLine asked;

const char* const usage_text[] = {
    "format: vorlin [-<digit> set_name] [-bar] [-bb] [-bd border_color]\n",
    "         [-bg background_color] [-bl] [-brb bar_base] [-brw bar_width]\n",
    "         [-bw bdr_width] [-db] [-f] [-fg foreground_color] [-gs grid_style]\n",
    "         [-gw grid_size] [-h] [-last x_range] [-lf label_font] [-lnx] [-lny]\n",
    "         [-lw line_width] [-lx x1,x2] [-ly y1,y2] [-m] [-M] [-nl]\n",
    "         [-o output_file] [-p] [-P] [-rv] [-sep separator] [-t title]\n",
    "         [-T format] [-tf title_font] [-timefmt time_format] [-tk] [-tx] [-ty]\n",
    "         [-u x:ylist] [-x x_unit_name] [-y y_unit_name] [-zg zero_color]\n",
    "         [-zw zero_size] [-hist] [-bins N] [-steps] [-eb] [-band] [-y2 sets]\n",
    "         [-lny2] [-y2t y2_unit_name] [--version] [=WxH+X+Y]\n",
    "         [-q query source] [-every seconds]\n",
    "         [-display <host>:<disp>.<screen>] [file | -]...\n\n",
    "-<n> name  Name data set n (0 to 63)\n",
    "-bar   Draw bar graph with base -brb and width -brw\n",
    "-bb    Draw bounding box around data\n",
    "-bd -bg -fg  Border, background and foreground colours\n",
    "-bl    One blank line breaks the line, two start a new set\n",
    "-bw    Window border width in pixels\n",
    "-db    Turn on debugging\n",
    "-every S  With -f and -q, ask again every S seconds (1)\n",
    "-f     Follow the input: keep reading it as it grows (--follow)\n",
    "-gs -gw  Dash pattern (of 1 and 0) and width of the grid lines\n",
    "-h     Print this text (--help); --version prints the version\n",
    "-last N  With -f, show only the last N units of x, like a strip chart (--last)\n",
    "-lf -tf  Fonts of the labels and of the title (family-size)\n",
    "-lnx   Logarithmic scale for X axis\n",
    "-lny   Logarithmic scale for Y axis\n",
    "-lw    Width of the data lines in pixels\n",
    "-lx -ly  Range of the first window's X (Y) axis, as low,high\n",
    "-m -M  Mark points distinctively (M varies with color)\n",
    "-nl    Don't draw lines (scatter plot)\n",
    "-o     Write the plot to a file (- for standard output) and exit\n",
    "-p -P  Mark points with dot (P means big dot)\n",
    "-q     A query and its source (sqlite:FILE or a PostgreSQL URI): x, then sets\n",
    "-rv    Reverse video on black and white displays\n",
    "-sep   Field separator: , ; tab or space (else found per file)\n",
    "-t -x -y  Title and unit texts of the axes\n",
    "-T     Format of -o: ps, eps, hpgl, pdf, svg or png (else by the suffix)\n",
    "-timefmt  Form of the time stamps, in strftime's letters (%s: seconds since 1970)\n",
    "-tk    Draw tick marks instead of full grid\n",
    "-tx -ty X (Y) values are seconds since 1970: dates and times on the axis\n",
    "-u     Columns x:ylist by number or header name, 0 = index (-u 1:2-4; -u 3 is 0:3)\n",
    "-zg -zw  Colour and width of the zero lines\n",
    "=WxH+X+Y  Size and place of the first window\n",
    "file   A data file; - is standard input (which is read when no file is named)\n",
    "-hist  Histogram of each set's y values (-bins N bins, else by the data)\n",
    "-steps Draw each set as steps: a value holds until the next point\n",
    "-eb    Error bars from -u X:Y:E or X:Y:LO:HI (else columns 3 and 4)\n",
    "-band  The same as a filled band under the line\n",
    "-y2 N,M  Sets N, M on a right-hand y axis (-lny2 logarithmic, -y2t its text)\n",
};

enum OptKind {
  OPT_ARG, OPT_FLAG, OPT_LIMITS, OPT_OUTPUT, OPT_FORMAT, OPT_COLUMNS, OPT_SEPARATOR, OPT_BLANKS,
  OPT_FOLLOW, OPT_LAST, OPT_KIND, OPT_BINS, OPT_RIGHT_SETS, OPT_RIGHT_TEXT, OPT_TIMEFMT,
  OPT_QUERY, OPT_EVERY
};

// One row serves all three walks over argv. DisplayArg and ScanEarlyOptions need it mainly to know
// how far to step, ParseArgs also to act on the option.
struct OptionDef {
  const char* option;
  OptKind kind;
  const char* param;      // for limits: the low parameter
  const char* param_hi;   // limits only: the high parameter
  // Handed to param_set along with the text; 0 in rows that set no parameter.
  int type;
  // Null for the kinds is_flag accepts, which have no argument to miss.
  const char* missing;    // message when the argument is missing
};

// Tested in this order.
const OptionDef options[] = {
    {"-x", OPT_ARG, "XUnitText", nullptr, PARAM_STR, "missing axis name"},
    {"-y", OPT_ARG, "YUnitText", nullptr, PARAM_STR, "missing axis name"},
    {"-t", OPT_ARG, "TitleText", nullptr, PARAM_STR, "missing plot title"},
    {"-fg", OPT_ARG, "Foreground", nullptr, PARAM_PIXEL, "missing color name"},
    {"-bg", OPT_ARG, "Background", nullptr, PARAM_PIXEL, "missing color name"},
    {"-bd", OPT_ARG, "Border", nullptr, PARAM_PIXEL, "missing color name"},
    {"-bw", OPT_ARG, "BorderSize", nullptr, PARAM_INT, "missing border size"},
    {"-zg", OPT_ARG, "ZeroColor", nullptr, PARAM_PIXEL, "missing color name"},
    {"-zw", OPT_ARG, "ZeroWidth", nullptr, PARAM_INT, "missing width"},
    {"-tf", OPT_ARG, "TitleFont", nullptr, PARAM_FONT, "missing font name"},
    {"-lf", OPT_ARG, "LabelFont", nullptr, PARAM_FONT, "missing font name"},
    {"-rv", OPT_FLAG, "ReverseVideo", nullptr, PARAM_BOOL, nullptr},
    {"-tk", OPT_FLAG, "Ticks", nullptr, PARAM_BOOL, nullptr},
    {"-bb", OPT_FLAG, "BoundBox", nullptr, PARAM_BOOL, nullptr},
    {"-lx", OPT_LIMITS, "XLowLimit", "XHighLimit", PARAM_DBL, "missing coordinate(s)"},
    {"-ly", OPT_LIMITS, "YLowLimit", "YHighLimit", PARAM_DBL, "missing coordinate(s)"},
    {"-lw", OPT_ARG, "LineWidth", nullptr, PARAM_INT, "missing line width"},
    {"-nl", OPT_FLAG, "NoLines", nullptr, PARAM_BOOL, nullptr},
    {"-m", OPT_FLAG, "Markers", nullptr, PARAM_BOOL, nullptr},
    {"-M", OPT_FLAG, "StyleMarkers", nullptr, PARAM_BOOL, nullptr},
    {"-p", OPT_FLAG, "PixelMarkers", nullptr, PARAM_BOOL, nullptr},
    {"-P", OPT_FLAG, "LargePixels", nullptr, PARAM_BOOL, nullptr},
    {"-lnx", OPT_FLAG, "LogX", nullptr, PARAM_BOOL, nullptr},
    {"-lny", OPT_FLAG, "LogY", nullptr, PARAM_BOOL, nullptr},
    {"-tx", OPT_FLAG, "TimeX", nullptr, PARAM_BOOL, nullptr},
    {"-ty", OPT_FLAG, "TimeY", nullptr, PARAM_BOOL, nullptr},
    {"-bar", OPT_FLAG, "BarGraph", nullptr, PARAM_BOOL, nullptr},
    {"-brw", OPT_ARG, "BarWidth", nullptr, PARAM_DBL, "missing width"},
    {"-brb", OPT_ARG, "BarBase", nullptr, PARAM_DBL, "missing base"},
    {"-db", OPT_FLAG, "Debug", nullptr, PARAM_BOOL, nullptr},
    {"-gw", OPT_ARG, "GridSize", nullptr, PARAM_INT, "missing grid size"},
    {"-gs", OPT_ARG, "GridStyle", nullptr, PARAM_STYLE, "missing grid style"},
    // Sets no parameter, so that a data file cannot ask for batch output.
    {"-o", OPT_OUTPUT, nullptr, nullptr, 0, "missing output file"},
    {"-T", OPT_FORMAT, nullptr, nullptr, 0, "missing output format"},
    // How the files are read: needed before reading, so taken in pass 0,
    // and no parameters, so that a data file cannot change how it is read.
    {"-u", OPT_COLUMNS, nullptr, nullptr, 0, "missing columns"},
    {"-sep", OPT_SEPARATOR, nullptr, nullptr, 0, "missing separator"},
    {"-bl", OPT_BLANKS, nullptr, nullptr, 0, nullptr},
    // Nor to follow its input.
    {"-f", OPT_FOLLOW, nullptr, nullptr, 0, nullptr},
    {"--follow", OPT_FOLLOW, nullptr, nullptr, 0, nullptr},
    {"-last", OPT_LAST, nullptr, nullptr, 0, "missing x range"},
    {"--last", OPT_LAST, nullptr, nullptr, 0, "missing x range"},
    // What is drawn of the data: taken in pass 0, as it changes what the
    // reader is asked for (error columns) and how the data are scaled.
    {"-hist", OPT_KIND, nullptr, nullptr, 0, nullptr},
    {"-steps", OPT_KIND, nullptr, nullptr, 0, nullptr},
    {"-eb", OPT_KIND, nullptr, nullptr, 0, nullptr},
    {"-band", OPT_KIND, nullptr, nullptr, 0, nullptr},
    {"-bins", OPT_BINS, nullptr, nullptr, 0, "missing bin count"},
    {"-y2", OPT_RIGHT_SETS, nullptr, nullptr, 0, "missing set numbers"},
    {"-lny2", OPT_KIND, nullptr, nullptr, 0, nullptr},
    {"-y2t", OPT_RIGHT_TEXT, nullptr, nullptr, 0, "missing axis name"},
    // -tf is the title font.
    {"-timefmt", OPT_TIMEFMT, nullptr, nullptr, 0, "missing time format"},
    // A query and its source: two arguments.
    {"-q", OPT_QUERY, nullptr, nullptr, 0, "missing query and source (-q QUERY SOURCE)"},
    {"-every", OPT_EVERY, nullptr, nullptr, 0, "missing seconds"},
};

bool is_flag(const OptionDef* o) {
  return o->kind == OPT_FLAG || o->kind == OPT_BLANKS || o->kind == OPT_FOLLOW ||
         o->kind == OPT_KIND;
}

// The arguments an option takes after itself.
int option_args(const OptionDef* o) {
  if (is_flag(o)) return 0;
  return o->kind == OPT_QUERY ? 2 : 1;
}

// Compares the whole word and its case, so -m and -M differ and -lnx is not taken for -lx. Null
// means no table row, which still leaves -display and the early options to the caller.
const OptionDef* find_option(const char* arg) {
  for (const OptionDef& o : options)
    if (std::strcmp(arg, o.option) == 0) return &o;
  return nullptr;
}

void print_usage(FILE* to) {
  for (const char* line : usage_text) std::fputs(line, to);
}

// A minus sign followed by an integer and nothing else (blanks and a sign
// may follow the minus, as "-%d" reads them): "-3x" is no set number.
// Parsed with strtol so that a huge number is clamped instead of
// overflowing.
bool set_number(const char* arg, long* number) {
  // Callers try this before find_option. On success the next argument is the set's name, even if
  // it begins with a minus.
  if (arg[0] != '-') return false;
  char* end = nullptr;
  // The sign after the minus counts: "-5" gives 5 but "--5" gives -5, which ParseArgs then rejects
  // by its range test, as it does a clamped huge number.
  long n = std::strtol(arg + 1, &end, 10);
  // A lone "-" has no digits, so end stays at arg + 1 and it is no set number; "-12:30" fails
  // because the colon is left over.
  if (end == arg + 1 || *end != '\0') return false;
  *number = n;
  return true;
}

// An argument with a colon is a display name such as host:0 unless it
// names a file, as a time-stamped data file (run-12:30.dat) may.
bool is_data_file_with_colon(const char* arg) {
  struct stat st;
  if (stat(arg, &st) == 0 && !S_ISDIR(st.st_mode)) return true;
  // Or a file and a part of it: "run.npz:x", "sim.h5:/run7".
  for (const char* colon = std::strchr(arg, ':'); colon; colon = std::strchr(colon + 1, ':')) {
    const std::string file(arg, size_t(colon - arg));
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

// Must name the same words that ScanEarlyOptions answers, since the other walks only step over
// them.
bool is_early_option(const char* arg) {
  return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0 ||
         std::strcmp(arg, "--version") == 0;
}

void take_kind(const char* option) {
  if (std::strcmp(option, "-hist") == 0) plot_kinds.histogram = true;
  if (std::strcmp(option, "-steps") == 0) plot_kinds.steps = true;
  if (std::strcmp(option, "-eb") == 0) plot_kinds.error_bars = true;
  if (std::strcmp(option, "-band") == 0) plot_kinds.band = true;
  if (std::strcmp(option, "-lny2") == 0) plot_kinds.log_right = true;
}

// "N,M,...": set numbers for the right axis.
void take_right_sets(const char* value, const char* arg) {
  for (const char* p = value;;) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p || n < 0 || n >= MAXSETS || (*end != ',' && *end != '\0'))
      argerror("set numbers from 0 to 63, separated by commas", arg);
    plot_kinds.right_axis[n] = true;
    if (*end == '\0') break;
    p = end + 1;
  }
}

// The fields of the first line of points in the first data file: how many
// error columns a plain file has (3 fields: y's error, 4: its low and high).
int first_record_fields() {
  if (asked.files.empty()) return 0;
  FILE* f = std::fopen(asked.files[0], "r");
  if (!f) return 0;
  char line[4096];
  int fields = 0;
  while (fields == 0 && std::fgets(line, sizeof line, f)) {
    const char* p = line + std::strspn(line, " \t");
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.'))
      continue;
    for (const char* tok = p; *tok && *tok != '\n';) {
      tok += std::strspn(tok, " \t,;");
      if (!*tok || *tok == '\n') break;
      fields++;
      tok += std::strcspn(tok, " \t,;\n");
    }
  }
  std::fclose(f);
  return fields;
}

// The plot kinds against each other and the columns they need.
void check_kinds(int argc, char** argv) {
  ColumnChoice& columns = table_options.columns;
  if (table_options.columns_given && columns.error_columns > 0 && !plot_kinds.band)
    plot_kinds.error_bars = true;
  if (plot_kinds.histogram && (plot_kinds.error_bars || plot_kinds.band))
    argerror("a histogram counts values: it has no error bars", "-hist");
  if (plot_kinds.histogram && plot_kinds.steps)
    argerror("a histogram is drawn as bars, not steps", "-hist");
  if (plot_kinds.bins > 0 && !plot_kinds.histogram) argerror("bins are for -hist", "-bins");
  bool right = false;
  for (bool r : plot_kinds.right_axis) right = right || r;
  if (plot_kinds.histogram && right) argerror("a histogram's counts have one axis", "-y2");
  if ((plot_kinds.log_right || plot_kinds.right_text) && !right)
    argerror("the right axis needs its sets: -y2 N", plot_kinds.log_right ? "-lny2" : "-y2t");
  for (int i = 1; plot_kinds.histogram && i < argc; i++)
    if (std::strcmp(argv[i], "-lnx") == 0)
      argerror("a histogram's bins are equal on a linear x axis", "-lnx");
  if (!plot_kinds.error_bars && !plot_kinds.band) return;
  if (!table_options.columns_given) {
    // A plain file: x, y and the error columns after them.
    const int errors = first_record_fields() >= 4 ? 2 : 1;
    table_options.columns_given = true;
    columns = ColumnChoice{};
    columns.x.number = 1;
    for (int c = 2; c <= 2 + errors; c++) columns.y.push_back(ColumnRef{c, {}});
    columns.error_columns = errors;
  }
  if (columns.error_columns == 0)
    argerror("error bars need -u X:Y:E or X:Y:LO:HI", plot_kinds.band ? "-band" : "-eb");
  plot_kinds.error_columns = columns.error_columns;
}

}  // namespace

const char* DisplayArg(int argc, char** argv) {
  // The same walk as ParseArgs, so that an option's argument is never taken
  // for an option: with -t -display data, "-display" is the title.
  int idx = 1;
  while (idx < argc) {
    const char* arg = argv[idx];
    if (arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      idx += 1;
      continue;
    }
    long n = 0;
    if (set_number(arg, &n)) {
      idx += 2;
      continue;
    }
    if (const OptionDef* opt = find_option(arg)) {
      idx += 1 + option_args(opt);
      continue;
    }
    if (std::strcmp(arg, "-display") == 0) return idx + 1 < argc ? argv[idx + 1] : nullptr;
    if (is_early_option(arg)) {
      idx += 1;
      continue;
    }
    // ParseArgs stops here with the usage text.
    return nullptr;
  }
  return nullptr;
}

void ScanEarlyOptions(int argc, char** argv) {
  int idx = 1;
  while (idx < argc) {
    const char* arg = argv[idx];
    long n = 0;
    if (arg[0] != '-') {
      idx += 1;
    } else if (set_number(arg, &n) || std::strcmp(arg, "-display") == 0) {
      idx += 2;
    } else if (const OptionDef* opt = find_option(arg)) {
      if (opt->kind == OPT_OUTPUT && idx + 1 >= argc) argerror(opt->missing, arg);
      if (opt->kind == OPT_OUTPUT) asked.output_file = argv[idx + 1];
      idx += 1 + option_args(opt);
    } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      print_usage(stdout);
      std::exit(0);
    } else if (std::strcmp(arg, "--version") == 0) {
      std::printf("vorlin %s\n", VORLIN_VERSION);
      std::exit(0);
    } else {
      // Reported by ParseArgs, in order with the other errors.
      idx += 1;
    }
  }
}

std::vector<std::string> OptionNames() {
  std::vector<std::string> names;
  for (const OptionDef& o : options) names.emplace_back(o.option);
  return names;
}

std::string UsageText() {
  std::string text;
  for (const char* line : usage_text) text += line;
  return text;
}

void argerror(const char* msg, const char* arg) {
  // One line that says what is wrong; the whole usage would bury it.
  const char* name = program_name() ? program_name() : "vorlin";
  const char* prog = std::strrchr(name, '/');
  prog = prog ? prog + 1 : name;
  std::fprintf(stderr, "Error: %s: %s\n%s -h for the options\n", arg, msg, prog);
  std::exit(1);
}

namespace {

// An option without an argument.
void take_flag(const OptionDef& opt, int pass) {
  if (opt.kind == OPT_FLAG && pass == 1) param_set(opt.param, opt.type, "on");
  if (opt.kind == OPT_BLANKS && pass == 0) table_options.blank_breaks = true;
  if (opt.kind == OPT_FOLLOW && pass == 0) asked.follow = true;
  if (opt.kind == OPT_KIND && pass == 0) take_kind(opt.option);
}

// Why text is not a number of the type, or empty when it is one: the
// whole text, and a finite one.  Cut short, "3x" would draw as 3 and
// "0x10" as 0; infinite or NaN, a width or base draws nothing.
std::string not_a_number(const std::string& text, int type) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  if (type == PARAM_INT) {
    const long v = std::strtol(start, &end, 10);
    if (end == start || *end != '\0') return "`" + text + "' is not a whole number";
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return "`" + text + "' is too large";
    return "";
  }
  const double v = std::strtod(start, &end);
  if (end == start || *end != '\0') return "`" + text + "' is not a number";
  if (!std::isfinite(v)) return "`" + text + "' is not a finite number";
  return "";
}

// The option's value as its parameter will read it, refused when it is not
// one; checked in both passes, so that nothing is read before the refusal.
void check_number(const char* arg, const std::string& text, int type) {
  if (type != PARAM_INT && type != PARAM_DBL) return;
  const std::string why = not_a_number(text, type);
  if (!why.empty()) argerror(why.c_str(), arg);
}

// An option's argument is checked in both passes and taken in the pass its
// kind belongs to: how the inputs are read, and the output, in pass 0;
// parameters in pass 1.
void take_value(const OptionDef& opt, const char* arg, const char* value, int pass) {
  if (opt.kind == OPT_LIMITS) {
    const char* comma = std::strchr(value, ',');
    if (!comma) argerror("limit coordinates not specified right", arg);
    const std::string low(value, comma - value);
    check_number(arg, low, opt.type);
    check_number(arg, comma + 1, opt.type);
    if (pass == 1) {
      param_set(opt.param, opt.type, low.c_str());
      param_set(opt.param_hi, opt.type, comma + 1);
    }
  } else if (opt.kind == OPT_OUTPUT) {
    if (pass == 0) asked.output_file = value;
  } else if (opt.kind == OPT_FORMAT) {
    // PDF, Pdf and pdf alike.
    std::string lower(value);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const HardcopySuffix* format = hard_format(lower.c_str());
    if (!format) {
      const std::string known = hard_known_formats();
      const std::string why = "unknown output format `" + std::string(value) + "' (known: " +
                              known + ")";
      argerror(why.c_str(), arg);
    }
    if (pass == 0) asked.output_format = format->suffix;
  } else if (opt.kind == OPT_TIMEFMT) {
    std::string why;
    if (!check_time_format(value, &why))
      argerror(("bad time format `" + std::string(value) + "' (" + why + ")").c_str(), arg);
    if (pass == 0) table_options.time_format = value;
  } else if (opt.kind == OPT_COLUMNS) {
    ColumnChoice choice;
    std::string why;
    if (!parse_column_choice(value, &choice, &why))
      argerror(("bad columns `" + std::string(value) + "' (" + why + ")").c_str(), arg);
    if (pass == 0) {
      table_options.columns_given = true;
      table_options.columns = std::move(choice);
    }
  } else if (opt.kind == OPT_SEPARATOR) {
    const char sep = parse_separator(value);
    if (!sep)
      argerror(("unknown separator `" + std::string(value) +
                "' (use , ; tab space or one other character)").c_str(),
               arg);
    if (pass == 0) table_options.separator = sep;
  } else if (opt.kind == OPT_RIGHT_SETS) {
    if (pass == 0) take_right_sets(value, arg);
  } else if (opt.kind == OPT_RIGHT_TEXT) {
    if (pass == 0) plot_kinds.right_text = value;
  } else if (opt.kind == OPT_BINS) {
    char* end = nullptr;
    const long bins = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || bins < 1 || bins > 100000)
      argerror("the bin count must be a whole number from 1 to 100000", arg);
    if (pass == 0) plot_kinds.bins = int(bins);
  } else if (opt.kind == OPT_LAST) {
    char* end = nullptr;
    const double range = std::strtod(value, &end);
    if (end == value || *end != '\0' || !(range > 0) || !std::isfinite(range))
      argerror("the x range must be a positive number", arg);
    if (pass == 0) asked.follow_last = range;
  } else if (opt.kind == OPT_EVERY) {
    char* end = nullptr;
    const double every = std::strtod(value, &end);
    if (end == value || *end != '\0' || !(every > 0) || !std::isfinite(every))
      argerror("the seconds must be a positive number", arg);
    if (pass == 0) asked.follow_every = every;
  } else {
    check_number(arg, value, opt.type);
    if (pass == 1) param_set(opt.param, opt.type, value);
  }
}

// Any other argument: a geometry, a display name, or a data file.
void take_plain(char* arg, int pass) {
  if (arg[0] == '=') {
    if (pass == 1) param_set("Geometry", PARAM_STR, arg + 1);
  } else if (std::strchr(arg, ':') && !is_data_file_with_colon(arg)) {
    // A display name such as host:0.
  } else if (pass == 0) {
    if (asked.files.size() >= MAXFILES) argerror("too many data files (at most 64)", arg);
    asked.files.push_back(arg);
  }
}

// An argument that begins with a minus sign, at argv[idx]: a set name, an
// option of the table, or one answered before the parameters existed.
// Returns how many arguments it took.
int take_dashed(int argc, char** argv, int idx, int pass) {
  const char* arg = argv[idx];
  if (std::strcmp(arg, "-") == 0) {
    // Standard input among the files.
    take_plain(argv[idx], pass);
    return 1;
  }
  long n = 0;
  if (set_number(arg, &n)) {
    if (idx + 1 >= argc) argerror("missing set name", arg);
    // PlotData has exactly MAXSETS slots.
    if (n < 0 || n >= MAXSETS) argerror("set number must be 0 to 63", arg);
    if (pass == 1) SetName(static_cast<int>(n), argv[idx + 1]);
    return 2;
  }
  if (const OptionDef* opt = find_option(arg)) {
    if (is_flag(opt)) {
      take_flag(*opt, pass);
      return 1;
    }
    if (idx + option_args(opt) >= argc) argerror(opt->missing, arg);
    if (opt->kind == OPT_QUERY) {
      if (pass == 0) query_add(argv[idx + 1], argv[idx + 2]);
      return 3;
    }
    take_value(*opt, arg, argv[idx + 1], pass);
    return 2;
  }
  // The display was chosen before the parameters existed.
  if (std::strcmp(arg, "-display") == 0) return 2;
  // Answered before the display was opened.
  if (is_early_option(arg)) return 1;
  argerror("unknown option", arg);
}

}  // namespace

const CommandLine& command_line() { return asked; }

void ParseArgs(int argc, char** argv, int pass) {
  int idx = 1;
  while (idx < argc) {
    if (argv[idx][0] == '-') {
      idx += take_dashed(argc, argv, idx, pass);
    } else {
      take_plain(argv[idx], pass);
      idx += 1;
    }
  }
  if (pass != 0) return;
  // A batch output is written once, from what the inputs hold.
  if (asked.follow && asked.output_file)
    argerror("cannot follow the input when writing a file with -o", "-f");
  if (asked.follow_last > 0 && !asked.follow) argerror("a sliding x range needs -f", "-last");
  check_kinds(argc, argv);
}
