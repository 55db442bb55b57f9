#include "params/params.h"
#include <cstdlib>
st_hashtab* param_table = nullptr;
ParamValue param_temp;
ParamValue* param_temp_ptr = nullptr;
const XColor param_null_color{};
const ParamValue param_null_style{};
void param_init(Display*, Colormap) {}
void param_set(const char*, int, const char*) {}
void param_reset(const char*, const char*) {}
ParamValue* param_get(const char*, ParamValue*) { return nullptr; }
void param_dump() {}
int strihash(const char*, int) { return 0; }
int param_int(const char*) { abort(); }
char* param_str(const char*) { abort(); }
unsigned long param_pixel(const char*) { abort(); }
XColor param_color(const char*) { abort(); }
XFontStruct* param_font(const char*) { abort(); }
ParamStyle param_style(const char*) { abort(); }
int param_bool(const char*) { abort(); }
double param_dbl(const char*) { abort(); }
