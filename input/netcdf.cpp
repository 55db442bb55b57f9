// NetCDF through its library (classic files and netCDF-4): variables of
// one dimension named by -u (x:y,...), read in pieces.  The conventions of
// CF that change what a value means are kept: _FillValue and
// missing_value are missing, scale_factor and add_offset unpack, and a
// time variable's units ("seconds since 1970-01-01 00:00:00") make x a
// time axis.
#include "input/scientific.h"


#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "input/arrays.h"
#include "input/science_libs.h"

namespace {

// Set by the read before anything below is called.
const NetcdfLib* lib = nullptr;

// What open_var learns of a variable and column's reader applies to each value: missing ones are
// matched first, then scale and offset unpack, then time_unit and epoch make seconds since 1970.
// The defaults leave a value as it is; a time_unit of 0 means plain numbers.
struct Var {
  int id = -1;
  size_t rows = 0;
  double scale = 1, offset = 0;
  std::vector<double> missing;
  double time_unit = 0;   // seconds per unit, for a time variable
  double epoch = 0;       // its reference time, in seconds since 1970
};

// False, with out and n untouched, when the attribute is absent, text, empty or unreadable.
bool attribute(int nc, int var, const char* name, double* out, size_t max, size_t* n) {
  nc_type type;
  size_t len = 0;
  if (lib->inq_att(nc, var, name, &type, &len) != NC_NOERR || type == NC_CHAR || type == NC_STRING || len == 0)
    return false;
  // The library writes the whole attribute whatever its length, so it needs a buffer of len
  // values; only the first max are passed on.
  std::vector<double> v(len);
  if (lib->get_att_double(nc, var, name, v.data()) != NC_NOERR) return false;
  *n = std::min(len, max);
  for (size_t i = 0; i < *n; i++) out[i] = v[i];
  return true;
}

// Absent, unreadable and non-text attributes all give an empty string. Trailing NULs are cut,
// since a calendar's name would not compare equal with them.
std::string text_attribute(int nc, int var, const char* name) {
  nc_type type;
  size_t len = 0;
  if (lib->inq_att(nc, var, name, &type, &len) != NC_NOERR || type != NC_CHAR) return "";
  std::string s(len, '\0');
  if (lib->get_att_text(nc, var, name, s.data()) != NC_NOERR) return "";
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// "UNIT since YYYY-MM-DD[ T]hh:mm:ss[.f][ Z|+hh:mm]": false for other
// units, which stay numbers.
bool cf_time(const std::string& units, double* unit, double* epoch) {
  char word[32];
  int consumed = 0;
  // %n is stored only once "since" has matched, so a consumed still at 0 tells units such as "m
  // s-1" from a time.
  if (std::sscanf(units.c_str(), "%31s since %n", word, &consumed) != 1 || consumed == 0) return false;
  const std::string u = word;
  if (u == "seconds" || u == "second" || u == "s" || u == "sec" || u == "secs") *unit = 1;
  else if (u == "minutes" || u == "minute" || u == "min" || u == "mins") *unit = 60;
  else if (u == "hours" || u == "hour" || u == "h" || u == "hr" || u == "hrs") *unit = 3600;
  else if (u == "days" || u == "day" || u == "d") *unit = 86400;
  else return false;
  long long year = 0;
  int month = 1, day = 1, hour = 0, minute = 0, n = 0;
  double second = 0;
  const char* p = units.c_str() + consumed;
  if (std::sscanf(p, "%lld-%d-%d%n", &year, &month, &day, &n) != 3) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  p += n;
  if (*p == 'T' || *p == ' ') {
    int m = 0;
    if (std::sscanf(p + 1, "%d:%d:%lf%n", &hour, &minute, &second, &m) >= 2) p += 1 + m;
  }
  double zone = 0;
  while (*p == ' ') p++;
  int zh = 0, zm = 0;
  if (*p == 'Z' || std::strncmp(p, "UTC", 3) == 0) {
  } else if ((*p == '+' || *p == '-') && std::sscanf(p + 1, "%d:%d", &zh, &zm) >= 1) {
    // Without a colon %d takes all the digits: 530 is split into 5 hours and 30 minutes.
    if (zh >= 100) {   // "+0530"
      zm = zh % 100;
      zh /= 100;
    }
    // The time is local to its zone, so the zone is subtracted below: 1970-01-02 00:00:00 +0530
    // has zone 19800 and epoch 86400 - 19800 = 66600.
    zone = (*p == '-' ? -1 : 1) * (zh * 3600.0 + zm * 60.0);
  }
  *epoch = double(days_from_civil(year, month, day)) * 86400 + hour * 3600.0 + minute * 60.0 + second - zone;
  return true;
}

std::string variable_names(int nc) {
  int nvars = 0;
  lib->inq_nvars(nc, &nvars);
  std::string names;
  for (int v = 0; v < nvars; v++) {
    char name[NC_MAX_NAME + 1];
    if (lib->inq_varname(nc, v, name) == NC_NOERR) names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return names.empty() ? "none" : names;
}

// Expects a fresh Var: absent attributes leave its fields as they are, and missing values are
// appended. On false, why holds the reason.
bool open_var(int nc, const std::string& name, Var* v, std::string* why) {
  if (lib->inq_varid(nc, name.c_str(), &v->id) != NC_NOERR) {
    *why = "no variable `" + name + "' (it holds " + variable_names(nc) + ")";
    return false;
  }
  nc_type type;
  int ndims = 0;
  int dims[NC_MAX_VAR_DIMS];
  lib->inq_var(nc, v->id, nullptr, &type, &ndims, dims, nullptr);
  // Type numbers above NC_STRING are those a file defines itself, such as compounds.
  if (type == NC_CHAR || type == NC_STRING || type > NC_STRING) {
    *why = "variable `" + name + "' is not numeric";
    return false;
  }
  // One dimension; others of length 1 (a station's series) are no more.
  size_t rows = 1, longer = 0;
  // Lengths 1, 500, 1 give rows 500 and longer 1, which is accepted; 10 by 20 gives longer 2 and
  // is refused. A length of 0 counts as longer too.
  for (int d = 0; d < ndims; d++) {
    size_t len = 0;
    lib->inq_dimlen(nc, dims[d], &len);
    if (len != 1) longer++;
    rows *= len;
  }
  if (ndims == 0 || longer > 1) {
    *why = "variable `" + name + "' has " + std::to_string(longer > 1 ? longer : ndims) +
           (ndims == 0 ? " dimensions (one is read)" : " dimensions longer than 1 (one is read)");
    return false;
  }
  v->rows = rows;
  size_t n = 0;
  double vals[8];
  if (attribute(nc, v->id, "scale_factor", vals, 1, &n)) v->scale = vals[0];
  if (attribute(nc, v->id, "add_offset", vals, 1, &n)) v->offset = vals[0];
  if (attribute(nc, v->id, "_FillValue", vals, 1, &n)) v->missing.push_back(vals[0]);
  if (attribute(nc, v->id, "missing_value", vals, 8, &n)) v->missing.insert(v->missing.end(), vals, vals + n);
  double unit = 0, epoch = 0;
  const std::string calendar = text_attribute(nc, v->id, "calendar");
  // Calendars of other lengths of month or year are not the axis's.
  const bool gregorian = calendar.empty() || calendar == "standard" || calendar == "gregorian" ||
                         calendar == "proleptic_gregorian";
  if (gregorian && cf_time(text_attribute(nc, v->id, "units"), &unit, &epoch)) {
    v->time_unit = unit;
    v->epoch = epoch;
  }
  return true;
}

// The reader keeps the id nc and a copy of v, so the file must stay open for as long as the column
// may be read.
ArrayColumn column(int nc, const Var& v, const std::string& name) {
  ArrayColumn col;
  col.name = name;
  col.read = [nc, v](size_t from, size_t n, double* out, std::string* why) {
    // The variable's one long dimension may be any of its dimensions.
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    lib->inq_var(nc, v.id, nullptr, nullptr, &ndims, dims, nullptr);
    size_t start[NC_MAX_VAR_DIMS], count[NC_MAX_VAR_DIMS];
    for (int d = 0; d < ndims; d++) {
      size_t len = 0;
      lib->inq_dimlen(nc, dims[d], &len);
      // Only the long dimension moves: for lengths 1, 500, 1, reading 100 values from 200 makes
      // start 0, 200, 0 and count 1, 100, 1. When rows is 1, no dimension is long and all take
      // from and n.
      start[d] = len == 1 && v.rows != 1 ? 0 : from;
      count[d] = len == 1 && v.rows != 1 ? 1 : n;
    }
    const int r = lib->get_vara_double(nc, v.id, start, count, out);
    if (r != NC_NOERR) {
      *why = std::string("the variable could not be read: ") + lib->strerror(r);
      return false;
    }
    for (size_t i = 0; i < n; i++) {
      double& x = out[i];
      // Compared before unpacking, as missing values are given in the packed numbers; the NaN then
      // passes through the arithmetic below.
      for (double m : v.missing)
        if (x == m) x = std::numeric_limits<double>::quiet_NaN();
      x = x * v.scale + v.offset;
      // With units of hours since 1970-01-02, a value of 36 becomes 36 * 3600 + 86400 = 216000.
      if (v.time_unit) x = x * v.time_unit + v.epoch;
    }
    return true;
  };
  return col;
}

}  // namespace

// Told by opening it, so the answer is what the loaded library accepts; without the library it is
// false.
bool is_netcdf(const char* file) {
  std::string why;
  lib = netcdf_lib(&why);
  if (!lib) return false;
  int nc = -1;
  if (lib->open(file, NC_NOWRITE, &nc) != NC_NOERR) return false;
  lib->close(nc);
  return true;
}

long read_netcdf(const char* shown, const char* file) {
  std::string loading;
  lib = netcdf_lib(&loading);
  if (!lib) return array_problem(shown, "NetCDF cannot be read: " + loading);
  int nc = -1;
  const int opened = lib->open(file, NC_NOWRITE, &nc);
  if (opened != NC_NOERR)
    return array_problem(shown, std::string("not a NetCDF file the library can open: ") +
                                    lib->strerror(opened));
  // Closes the file on each return below. The last one computes read_arrays first, whose columns
  // still read through nc.
  struct Close {
    int nc;
    ~Close() { lib->close(nc); }
  } close{nc};
  if (!table_options.columns_given)
    return array_problem(shown, "name its variables with -u x:y (it holds " + variable_names(nc) + ")");
  const ColumnChoice& choice = table_options.columns;
  ArrayInput a;
  std::string why;
  bool have_rows = false;
  // Resolves one chosen column. Number 0 is the index and opens nothing; the first variable opened
  // sets a.rows, which later ones must match.
  auto one = [&](const ColumnRef& r, ArrayColumn* col, bool* index, bool* time) {
    if (r.number == 0) {
      *index = true;
      return true;
    }
    // A positive number is taken as a name: 3 asks for the variable called "3", not for the third.
    const std::string name = r.number > 0 ? std::to_string(r.number) : r.name;
    Var v;
    if (!open_var(nc, name, &v, &why)) return false;
    if (have_rows && v.rows != a.rows) {
      why = "variables of different lengths: `" + name + "' has " + std::to_string(v.rows) +
            ", the one before " + std::to_string(a.rows);
      return false;
    }
    a.rows = v.rows;
    have_rows = true;
    // A time axis for x; a y of time units stays numbers.
    if (col != &a.x) v.time_unit = 0;
    *time = v.time_unit != 0;
    *col = column(nc, v, name);
    return true;
  };
  bool index = false, time = false;
  if (!one(choice.x, &a.x, &index, &time)) return array_problem(shown, why);
  a.x_is_index = index;
  a.x_is_time = time;
  for (const ColumnRef& ref : choice.y) {
    ArrayColumn col;
    bool y_index = false, y_time = false;
    if (!one(ref, &col, &y_index, &y_time)) return array_problem(shown, why);
    if (y_index) return array_problem(shown, "the index (0) is for x only");
    a.ys.push_back(std::move(col));
  }
  return read_arrays(shown, a);
}
