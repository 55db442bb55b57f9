// The parameter table: named, typed settings kept as text and converted on
// first read, so that every layer of configuration can be plain text and
// only the parameters actually used pay for (and report) a conversion.
#include "params/params.h"
#include "params/rgbdb.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

st_hashtab* param_table = nullptr;

Display* param_disp = nullptr;
Colormap param_cmap = 0;
int param_scrn = 0;

const char* const true_words[] = {"on", "yes", "true", "1", "affirmative", nullptr};
const char* const false_words[] = {"off", "no", "false", "0", "negative", nullptr};

const char* const type_names[] = {"INT", "STR", "PIXEL", "FONT", "STYLE", "BOOL", "DBL"};

const char* const not_initialized = "Parameter table not initialized\n";

// The first text each parameter was given: at start-up that is its built-in
// default, the fallback of a colour that does not convert.
std::unordered_map<const ParamEntry*, std::string> builtin_texts;

// Integer parameters that are widths: a negative one is refused like a
// text that does not convert.  Names in lower case.
std::unordered_set<std::string> width_names;

std::string lower(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

int name_cmp(st_word a, st_word b) {
  return strcasecmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

int name_hash(st_word key, int modulus) {
  return strihash(reinterpret_cast<const char*>(key), modulus);
}

ParamEntry* find_entry(const char* name) {
  st_word v = 0;
  if (!st_lookup(param_table, reinterpret_cast<st_word>(name), &v)) return nullptr;
  return reinterpret_cast<ParamEntry*>(v);
}

bool is_word_in(const char* text, const char* const* words) {
  for (; *words; ++words)
    if (strcasecmp(text, *words) == 0) return true;
  return false;
}

bool do_color(const char* text, XColor* color) {
  // Without a display (batch output) colours come from the colour database
  // file, as the server would give them; no cell is allocated.
  if (param_disp == nullptr) return rgb_parse(text, color);
  if (!XParseColor(param_disp, param_cmap, text, color)) return false;
  // Black and white come from the screen and never take a colour cell.
  if (strcasecmp(text, "black") == 0 || strcasecmp(text, "white") == 0) {
    color->pixel = strcasecmp(text, "black") == 0 ? BlackPixel(param_disp, param_scrn)
                                                  : WhitePixel(param_disp, param_scrn);
    XQueryColor(param_disp, param_cmap, color);
    return true;
  }
  return XAllocColor(param_disp, param_cmap, color) != 0;
}

bool do_font(const char* text, XFontStruct** font) {
  std::string work(text);
  std::string::size_type dash = work.find('-');
  if (dash != std::string::npos) {
    std::string family = work.substr(0, dash);
    long size = std::strtol(work.c_str() + dash + 1, nullptr, 10);
    if (size > INT_MAX) size = INT_MAX;
    if (size > 0) {
      std::string pattern = "*-*-" + family + "-medium-r-normal-*-*-" +
                            std::to_string(static_cast<long long>(size) * 10) +
                            "-*-*-*-*-iso8859-*";
      int count = 0;
      char** names = XListFonts(param_disp, pattern.c_str(), 10, &count);
      XFontStruct* found = nullptr;
      for (int i = 0; names && i < count && !found; ++i) found = XLoadQueryFont(param_disp, names[i]);
      if (names) XFreeFontNames(names);
      if (found) {
        *font = found;
        return true;
      }
    }
  }
  *font = XLoadQueryFont(param_disp, text);
  return *font != nullptr;
}

bool do_style(const char* text, ParamValue* out) {
  int length = 0;
  for (const char* p = text; *p; ++p) {
    if (*p != '0' && *p != '1') return false;
    if (p == text || *p != p[-1]) ++length;
  }
  auto* dashes = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (!dashes) return false;
  int run = 0;
  for (const char* p = text; *p; ++p) {
    int n = 1;
    while (p[1] == *p) {
      ++p;
      ++n;
    }
    // A dash is one byte on the wire; a longer run would wrap, possibly to a
    // zero dash that the server rejects.
    if (n > 255) {
      std::free(dashes);
      return false;
    }
    dashes[run++] = static_cast<char>(n);
  }
  dashes[length] = 0;
  out->as_style.length = length;
  out->as_style.dashes = dashes;
  return true;
}

// The leading integer of the text as "%d" takes it (blanks, a sign, digits;
// what follows is ignored), but only when it fits in an int: "%d" would
// wrap a number beyond the range (-2147483649 became 2147483647, a width
// that passed the check for negative ones), so such a number is refused
// like a text that does not convert.
bool do_int(const char* text, int* out) {
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
  *out = static_cast<int>(n);
  return true;
}

bool do_bool(const char* text, int* flag) {
  if (is_word_in(text, true_words)) {
    *flag = 1;
    return true;
  }
  if (is_word_in(text, false_words)) {
    *flag = 0;
    return true;
  }
  return false;
}

// A colour that does not convert becomes the parameter's built-in default;
// black or white (the nearer one to that default) only when the default
// fails too.  Returns the name of the colour used.
const char* color_fallback(const char* text, const char* builtin, XColor* color) {
  if (builtin && std::strcmp(builtin, text) != 0 && do_color(builtin, color)) return builtin;
  XColor parsed{};
  const char* plain = "black";
  const bool parsed_ok =
      builtin && (param_disp ? XParseColor(param_disp, param_cmap, builtin, &parsed) != 0
                             : rgb_parse(builtin, &parsed));
  if (parsed_ok) {
    const double light = 0.299 * parsed.red + 0.587 * parsed.green + 0.114 * parsed.blue;
    if (light > 32767.5) plain = "white";
  }
  do_color(plain, color);
  return plain;
}

// A heap copy, or the end of the program with "out of memory" and status
// 1, as the table's own allocations end it.
char* text_copy(const char* text) {
  char* copy = strdup(text);
  if (!copy) {
    std::fprintf(stderr, "params: %s\n", st_no_mem);
    std::exit(1);
  }
  return copy;
}

void report(const char* name, const char* text, const char* kind, const char* fallback) {
  std::fprintf(stderr, "Parameter %s: can't translate `%s' into %s (defaulting to `%s')\n", name,
               text, kind, fallback);
}

ParamValue* resolve_entry(const char* name, int type, char* text, const char* builtin) {
  auto* v = new ParamValue{};
  v->type = type;
  switch (type) {
    case PARAM_INT:
      if (!do_int(text, &v->as_int)) {
        report(name, text, "an integer", "0");
        v->as_int = 0;
      } else if (v->as_int < 0 && width_names.count(lower(name))) {
        report(name, text, "a width", "0");
        v->as_int = 0;
      }
      break;
    case PARAM_STR:
      v->as_str = text;
      break;
    case PARAM_PIXEL:
      if (!do_color(text, &v->as_color)) {
        const char* used = color_fallback(text, builtin, &v->as_color);
        report(name, text, "a color", used);
      }
      break;
    case PARAM_FONT:
      if (!do_font(text, &v->as_font)) {
        report(name, text, "a font", "fixed");
        if (!do_font("fixed", &v->as_font)) {
          // Every reader of a font would crash on a null one.
          std::fprintf(stderr, "Parameter %s: cannot load the fallback font `fixed'\n", name);
          std::exit(1);
        }
      }
      break;
    case PARAM_STYLE:
      if (!do_style(text, v)) {
        report(name, text, "a line style", "1");
        do_style("1", v);
      }
      break;
    case PARAM_BOOL:
      if (!do_bool(text, &v->as_bool)) {
        report(name, text, "a boolean flag", "false");
        do_bool("false", &v->as_bool);
      }
      break;
    case PARAM_DBL:
      if (std::sscanf(text, "%lf", &v->as_dbl) != 1) {
        report(name, text, "a double", "0.0");
        std::sscanf("0.0", "%lf", &v->as_dbl);
      } else if (!std::isfinite(v->as_dbl)) {
        // An infinite or NaN width, base or limit draws nothing at all;
        // the setting's own default stands in.
        const bool own = builtin && std::sscanf(builtin, "%lf", &v->as_dbl) == 1 &&
                         std::isfinite(v->as_dbl);
        if (!own) v->as_dbl = 0.0;
        report(name, text, "a finite number", own ? builtin : "0.0");
      }
      break;
    default:
      break;   // unknown type: only the code is kept
  }
  return v;
}

void free_resource(ParamValue* v) {
  switch (v->type) {
    case PARAM_PIXEL: {
      if (param_disp == nullptr) break;
      unsigned long pixel = v->as_color.pixel;
      if (pixel != BlackPixel(param_disp, param_scrn) && pixel != WhitePixel(param_disp, param_scrn))
        XFreeColors(param_disp, param_cmap, &pixel, 1, 0);
      break;
    }
    case PARAM_FONT:
      if (v->as_font) XFreeFont(param_disp, v->as_font);
      break;
    case PARAM_STYLE:
      std::free(v->as_style.dashes);
      break;
    default:
      break;
  }
  delete v;
}

int dump_it(st_word key, st_word value, st_word to) {
  auto* e = reinterpret_cast<ParamEntry*>(value);
  FILE* out = reinterpret_cast<FILE*>(to);
  std::fprintf(out, "%s (", reinterpret_cast<const char*>(key));
  if (e->type >= PARAM_INT && e->type <= PARAM_DBL) std::fputs(type_names[e->type], out);
  std::fprintf(out, ") = %s\n", e->text);
  return ST_NEXT;
}

int free_entry(st_word key, st_word value, st_word) {
  auto* e = reinterpret_cast<ParamEntry*>(value);
  if (e->value) {
    if (e->value->type == PARAM_STYLE) std::free(e->value->as_style.dashes);
    delete e->value;
  }
  std::free(e->text);
  delete e;
  std::free(reinterpret_cast<char*>(key));
  return ST_NEXT;
}

// Reads a parameter that is known to exist; a missing one is a programming
// error.  The value is the caller's: a string, font or dash list in it is
// the table's and stays valid until the parameter is set again.
ParamValue must_get(const char* name) {
  ParamValue v;
  if (!param_get(name, &v)) std::abort();
  return v;
}

}  // namespace

st_hashtab* param_entries() { return param_table; }

void param_init(Display* d, Colormap c) {
  if (param_table) {
    // A table from an earlier call (a test that starts over) goes with
    // everything it owns; its colours and fonts stay with their display,
    // which may be closed by now.
    st_foreach(param_table, free_entry, 0);
    st_free_table(param_table);
  }
  param_table = st_init_table(name_cmp, name_hash);
  param_disp = d;
  param_cmap = c;
  param_scrn = d ? DefaultScreen(d) : 0;
  builtin_texts.clear();
  width_names.clear();
}

void param_set(const char* name, int type, const char* text) {
  if (!param_table) {
    std::fputs(not_initialized, stderr);
    return;
  }
  ParamEntry* e = find_entry(name);
  if (e) {
    if (e->value) free_resource(e->value);
    e->value = nullptr;
  } else {
    e = new ParamEntry{type, nullptr, nullptr};
    st_insert(param_table, reinterpret_cast<st_word>(text_copy(name)),
              reinterpret_cast<st_word>(e));
    builtin_texts.emplace(e, text);
  }
  e->type = type;
  char* copy = text_copy(text);
  std::free(e->text);
  e->text = copy;
}

void param_reset(const char* name, const char* text) {
  if (!param_table) {
    std::fputs(not_initialized, stderr);
    return;
  }
  ParamEntry* e = find_entry(name);
  if (e)
    param_set(name, e->type, text);
  else
    std::fprintf(stderr, "Cannot reset unknown parameter `%s'\n", name);
}

ParamValue* param_get(const char* name, ParamValue* out) {
  if (!param_table) {
    std::fputs(not_initialized, stderr);
    return nullptr;
  }
  ParamEntry* e = find_entry(name);
  if (!e) return nullptr;
  if (!e->value) {
    auto builtin = builtin_texts.find(e);
    e->value = resolve_entry(name, e->type, e->text,
                             builtin == builtin_texts.end() ? nullptr : builtin->second.c_str());
  }
  *out = *e->value;
  return out;
}

void param_width(const char* name) { width_names.insert(lower(name)); }

void param_dump(FILE* to) {
  if (!param_table) return;
  st_foreach(param_table, dump_it, reinterpret_cast<st_word>(to));
}

int strihash(const char* string, int modulus) {
  return static_cast<int>(st_string_hash(string, true) % static_cast<std::uint32_t>(modulus));
}

int param_int(const char* name) { return must_get(name).as_int; }
char* param_str(const char* name) { return must_get(name).as_str; }
unsigned long param_pixel(const char* name) { return must_get(name).as_color.pixel; }
XColor param_color(const char* name) { return must_get(name).as_color; }
XFontStruct* param_font(const char* name) { return must_get(name).as_font; }
ParamStyle param_style(const char* name) { return must_get(name).as_style; }
int param_bool(const char* name) { return must_get(name).as_bool; }
double param_dbl(const char* name) { return must_get(name).as_dbl; }

const char* param_text(const char* name) {
  const ParamEntry* e = param_table ? find_entry(name) : nullptr;
  return e ? e->text : nullptr;
}
