// The typed parameter table: every setting, stored as text and converted on
// first read.
#pragma once
#include <X11/Xlib.h>

#include <cstdio>

#include "params/st.h"

// Type codes, as stored; the dump prints them without the prefix.
enum ParamType {
  PARAM_INT = 0,
  PARAM_STR = 1,
  PARAM_PIXEL = 2,
  PARAM_FONT = 3,
  PARAM_STYLE = 4,
  PARAM_BOOL = 5,
  PARAM_DBL = 6
};

struct ParamStyle {
  int length;     // number of runs
  char* dashes;   // run lengths, one byte each
};

struct ParamValue {
  int type;
  union {
    int as_int;
    char* as_str;
    XColor as_color;
    XFontStruct* as_font;
    ParamStyle as_style;
    int as_bool;
    double as_dbl;
  };
};

struct ParamEntry {
  int type;
  char* text;
  ParamValue* value;
};

// The table of every parameter, by name (null before param_init), for the
// tests that walk it.
st_hashtab* param_entries();

void param_init(Display* d, Colormap c);
void param_set(const char* name, int type, const char* text);
void param_reset(const char* name, const char* text);
ParamValue* param_get(const char* name, ParamValue* out);
// Marks an INT parameter as a width: a negative value is reported at first
// read like a text that does not convert, and 0 is used.
void param_width(const char* name);
// Every parameter, one line each, by default on standard output.
void param_dump(FILE* to = stdout);
int strihash(const char* string, int modulus);

// Typed accessors: abort the program when the name is not in the table.
int param_int(const char* name);
char* param_str(const char* name);
unsigned long param_pixel(const char* name);
XColor param_color(const char* name);
XFontStruct* param_font(const char* name);
ParamStyle param_style(const char* name);
int param_bool(const char* name);
double param_dbl(const char* name);
// The text a parameter was last given, or null when there is no such
// parameter; for readers that interpret it their own way (screen fonts).
const char* param_text(const char* name);
