// The grammar of table lines: fields, quotes, separators, missing values,
// header lines and the -u column choice.
#include "input/table.h"

#include <cstdlib>
#include <cstring>

#include "input/numparse.h"
#include "input/timeparse.h"

// Cuts record lines into fields and decides what each field holds, with checks that tell a table
// from a plain file of points. A separator is found first, split_fields then cuts the line in
// place into pointer pairs, and field_value classes each pair; starts_table runs this whole chain
// on a copy. The pairs point into the line's own buffer, so they last only as long as it does. No
// function here reads table_options: separator and decimal comma arrive as arguments.
TableOptions table_options;

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool line_end(char c) { return c == '\0' || c == '\n'; }
// Blanks around a field; a tab is one only where it does not separate.
inline bool field_blank(char c, char sep) {
  // Counting the carriage return as a blank keeps it out of the last field of a line that ends in
  // CR LF.
  return c == ' ' || c == '\r' || c == '\v' || c == '\f' || (c == '\t' && sep != '\t');
}

// A column: a number of digits, or a name of anything but the list's
// own punctuation.
bool parse_ref(const std::string& text, ColumnRef* ref, std::string* error) {
  // Reached by choices such as "1:" or "1:2,,3", where nothing stands between the punctuation.
  if (text.empty()) {
    *error = "empty column";
    return false;
  }
  bool digits = true;
  for (char c : text) digits = digits && is_digit(c);
  if (digits) {
    // Six digits at most keep atoi well inside int. Leading zeros count too, so "0000001" is
    // refused.
    if (text.size() > 6) {
      *error = "column number " + text + " too large";
      return false;
    }
    ref->number = std::atoi(text.c_str());
    ref->name.clear();
    return true;
  }
  ref->number = -1;
  ref->name = text;
  return true;
}

// YYYY-MM-DD exactly.
bool is_date(const char* b, const char* e) {
  if (e - b != 10) return false;
  // Only the shape is tested: 2026-99-99 passes here.
  for (int i = 0; i < 10; ++i)
    if (i == 4 || i == 7 ? b[i] != '-' : !is_digit(b[i])) return false;
  return true;
}

// h:mm or hh:mm...
bool starts_clock(const char* p) {
  // Each character is looked at only after the one before it proved to be a digit, so the test
  // cannot run past the terminating NUL.
  return is_digit(p[0]) && (p[1] == ':' || (is_digit(p[1]) && p[2] == ':'));
}

// A word that may begin a time stamp of several words: a month's or a
// day's name, d.m.Y or m/d/Y, d-Mon-y.  Cheap, and false for numbers.
bool may_start_stamp(const char* b, const char* e) {
  const char c = b[0];
  if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return e - b >= 3;
  if (!is_digit(c)) return false;
  const char* p = b + 1;
  if (p < e && is_digit(*p)) ++p;
  if (p >= e) return false;
  if (*p == '-') return p + 1 < e && ((p[1] | 0x20) >= 'a' && (p[1] | 0x20) <= 'z');
  return (*p == '.' || *p == '/') && e - b >= 8;
}


}  // namespace

bool lower_equal(const char* p, size_t n, const char* word) {
  if (std::strlen(word) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

bool parse_column_choice(const char* text, ColumnChoice* out, std::string* error) {
  const char* colon = std::strchr(text, ':');
  ColumnChoice choice;
  // Columns alone are plotted against the index, as "0:" would.
  if (!colon) {
    choice.x.number = 0;
  } else if (!parse_ref(std::string(text, size_t(colon - text)), &choice.x, error)) {
    return false;
  }
  std::string list = colon ? colon + 1 : text;
  // Error columns after the y column: X:Y:E or X:Y:LO:HI.
  std::vector<std::string> errors;
  for (size_t at = list.rfind(':'); at != std::string::npos; at = list.rfind(':')) {
    errors.insert(errors.begin(), list.substr(at + 1));
    list.erase(at);
  }
  if (errors.size() > 2) {
    *error = "more fields than X:Y:LO:HI";
    return false;
  }
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t dash = item.find('-');
    bool range = dash != std::string::npos && dash > 0 && dash + 1 < item.size();
    for (size_t i = 0; range && i < item.size(); ++i) range = i == dash || is_digit(item[i]);
    if (range) {
      ColumnRef lo, hi;
      if (!parse_ref(item.substr(0, dash), &lo, error) ||
          !parse_ref(item.substr(dash + 1), &hi, error))
        return false;
      if (hi.number < lo.number) {
        *error = "range " + item + " runs backwards";
        return false;
      }
      if (hi.number - lo.number >= 64) {
        *error = "range " + item + " makes more than 64 sets";
        return false;
      }
      for (int n = lo.number; n <= hi.number; ++n) choice.y.push_back(ColumnRef{n, {}});
    } else {
      ColumnRef ref;
      if (!parse_ref(item, &ref, error)) return false;
      choice.y.push_back(ref);
    }
    if (choice.y.size() > 64) {
      *error = "more than 64 y columns";
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!errors.empty()) {
    if (choice.y.size() != 1) {
      *error = "error columns go with one y column";
      return false;
    }
    for (const std::string& e : errors) {
      ColumnRef ref;
      if (e.find_first_of(",-") != std::string::npos && !e.empty() && is_digit(e[0])) {
        *error = "an error column is one column";
        return false;
      }
      if (!parse_ref(e, &ref, error)) return false;
      choice.y.push_back(ref);
    }
    choice.error_columns = int(errors.size());
  }
  for (const ColumnRef& r : choice.y)
    if (r.number == 0) {
      *error = "column 0 (the point's index) is for x only";
      return false;
    }
  *out = std::move(choice);
  return true;
}

char parse_separator(const char* text) {
  if (std::strcmp(text, "tab") == 0 || std::strcmp(text, "\\t") == 0) return '\t';
  if (std::strcmp(text, "space") == 0 || std::strcmp(text, "blank") == 0 ||
      std::strcmp(text, "whitespace") == 0)
    return ' ';
  if (std::strcmp(text, "comma") == 0) return ',';
  if (std::strcmp(text, "semicolon") == 0) return ';';
  // One character of its own; not one that starts a number or a quote.
  if (text[0] && !text[1]) {
    char c = text[0];
    if (c == '"' || c == '.' || c == '-' || c == '+' || is_digit(c) || c == '#') return 0;
    return c == '\t' ? '\t' : c;
  }
  return 0;
}

// A semicolon wins at once, while tab and comma must wait for the end of the line. In "1,5;2,5"
// the commas therefore stay inside the fields, where they can be decimal commas.
char detect_separator(const char* line) {
  bool tab = false, comma = false, quoted = false;
  for (const char* p = line; !line_end(*p); ++p) {
    // A doubled quote flips the state twice and so leaves it unchanged.
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    if (*p == ';') return ';';
    tab = tab || *p == '\t';
    comma = comma || *p == ',';
  }
  return tab ? '\t' : comma ? ',' : ' ';
}

bool has_separator(const char* line, char sep) {
  bool quoted = false;
  for (const char* p = line; !line_end(*p); ++p) {
    if (*p == '"') quoted = !quoted;
    if (!quoted && *p == sep) return true;
  }
  return false;
}

bool quoted_record(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '"') return false;
  for (++p; !line_end(*p); ++p) {
    if (*p != '"') continue;
    if (p[1] == '"') {   // a doubled quote inside the field
      ++p;
      continue;
    }
    ++p;
    while (*p == ' ') ++p;
    if (*p != ',' && *p != ';' && *p != '\t') return false;
    ++p;
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    // A separator with nothing but blanks after it is not enough: "name", at the end of a line
    // still counts as a set name.
    return !line_end(*p);
  }
  return false;
}

size_t split_fields(char* line, char sep, size_t max_fields, std::vector<Field>* fields) {
  fields->clear();
  char* p = line;
  const bool blanks = sep == ' ';
  while (fields->size() < max_fields) {
    while (field_blank(*p, sep) || (blanks && *p == '\t')) ++p;
    if (blanks && line_end(*p)) break;
    Field f;
    if (*p == '"') {
      // Unquoted in place: the text moves left over the quotes.
      char* w = p;
      char* r = p + 1;
      f.begin = w;
      for (; !line_end(*r); ++r) {
        if (*r == '"') {
          if (r[1] != '"') {
            ++r;
            break;
          }
          ++r;
        }
        *w++ = *r;
      }
      f.end = w;
      p = r;
      // Anything up to the separator after the closing quote is dropped.
      while (!line_end(*p) && !(blanks ? num_is_space(*p) : *p == sep)) ++p;
    } else {
      f.begin = p;
      while (!line_end(*p) && !(blanks ? num_is_space(*p) : *p == sep)) ++p;
      f.end = p;
      while (f.end > f.begin && field_blank(f.end[-1], sep)) --f.end;
      // Between blanks a date and its time of day are two words that make
      // one value: one field.
      if (blanks && is_date(f.begin, f.end) && *p == ' ' && starts_clock(p + 1)) {
        for (++p; !line_end(*p) && !num_is_space(*p);) ++p;
        f.end = p;
      } else if (blanks && *p == ' ' && may_start_stamp(f.begin, f.end)) {
        // So are the stamps of date, syslog, RFC 2822 and 24.12.2026 09:30.
        const size_t rest = std::strcspn(f.begin, "\n");
        const TimeField t = scan_time(f.begin, rest);
        if (t.form == TimeForm::kTime && t.length > size_t(f.end - f.begin)) {
          p = f.begin + t.length;
          f.end = p;
        }
      }
    }
    fields->push_back(f);
    if (line_end(*p)) break;
    ++p;   // past the separator
    if (!blanks && line_end(*p) && fields->size() < max_fields) {
      // A separator at the end leaves one empty field after it.
      fields->push_back(Field{p, p});
      break;
    }
  }
  return fields->size();
}

namespace {

// Digits in groups of three after the first one to three, the groups
// apart by group, and after them an optional decimal mark point and
// digits: 1,010.5 or 1.010,5.  The value of the number without its marks.
bool grouped_number(const char* t, size_t n, char group, char point, double* out) {
  std::string plain;
  size_t i = 0;
  if (i < n && (t[i] == '-' || t[i] == '+')) plain += t[i++];
  size_t lead = 0;
  while (i < n && is_digit(t[i]) && lead < 4) plain += t[i++], ++lead;
  if (lead == 0 || lead > 3) return false;
  size_t groups = 0;
  while (i < n && t[i] == group) {
    ++i;
    for (int k = 0; k < 3; ++k) {
      if (i >= n || !is_digit(t[i])) return false;
      plain += t[i++];
    }
    ++groups;
  }
  if (groups == 0) return false;
  if (i < n && t[i] == point) {
    plain += '.';
    ++i;
    if (i >= n || !is_digit(t[i])) return false;
    while (i < n && is_digit(t[i])) plain += t[i++];
  }
  if (i != n) return false;
  *out = std::strtod(plain.c_str(), nullptr);
  return true;
}

}  // namespace

bool number_with_unit(const Field& f, bool decimal_comma, double* out, std::string* unit) {
  const char* b = f.begin;
  const char* e = f.end;
  // The unit: from the end back over what a unit is made of.
  const char* u = e;
  while (u > b) {
    const unsigned char c = static_cast<unsigned char>(u[-1]);
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') --u;
    else if (c == '%' || c == '/' || c >= 0x80) --u;
    else break;
  }
  if (u == e || u == b || e - u > 12) return false;
  const char* num_end = u;
  if (num_end[-1] == ' ') --num_end;
  if (num_end == b || !is_digit(num_end[-1])) return false;
  // 1e5 is a number already; what is left after the unit must be one too.
  const Field number{const_cast<char*>(b), const_cast<char*>(num_end)};
  double v;
  if (field_value(number, decimal_comma, &v) != FIELD_NUMBER) return false;
  *out = v;
  unit->assign(u, size_t(e - u));
  return true;
}

bool plain_missing(const Field& f) {
  double v;
  return !(f.end - f.begin == 1 && *f.begin == '-') && field_value(f, false, &v) == FIELD_MISSING;
}

FieldKind field_value(const Field& f, bool decimal_comma, double* out) {
  const size_t n = size_t(f.end - f.begin);
  if (n == 0) return FIELD_MISSING;
  // A copy that ends where the field does, for the scanner.
  char small[64];
  std::string big;
  char* text = small;
  if (n + 24 > sizeof small) {
    big.assign(f.begin, n);
    big.append(24, '\0');
    text = big.data();
  } else {
    std::memcpy(small, f.begin, n);
    std::memset(small + n, 0, 24);
  }
  if (decimal_comma) {
    char* comma = static_cast<char*>(std::memchr(text, ',', n));
    if (comma && !std::memchr(text, '.', n) && !std::memchr(comma + 1, ',', n - size_t(comma - text) - 1))
      *comma = '.';
  }
  double v;
  const char* e = nullptr;
  if (text[0] != ' ' && scan_lf(text, &v, &e) != 1) e = nullptr;
  if (e == text + n) {
    if (v != v) return FIELD_MISSING;   // NaN
    *out = v;
    return FIELD_NUMBER;
  }
  // Thousands marks: 1.010,5 where a comma is the decimal mark, 1,010.5
  // where a point is (and the other way round when the file says nothing).
  if ((std::memchr(f.begin, ',', n) || std::memchr(f.begin, '.', n)) &&
      (grouped_number(f.begin, n, decimal_comma ? '.' : ',', decimal_comma ? ',' : '.', out) ||
       grouped_number(f.begin, n, decimal_comma ? ',' : '.', decimal_comma ? '.' : ',', out)))
    return FIELD_NUMBER;
  const char* t = f.begin;
  if ((n == 1 && (*t == '-' || *t == '?')) || (n == 2 && t[0] == 'N' && t[1] == 'A') ||
      (n == 3 && (std::memcmp(t, "N/A", 3) == 0 || std::memcmp(t, "n/a", 3) == 0)) ||
      lower_equal(t, n, "nan"))
    return FIELD_MISSING;
  return FIELD_TEXT;
}

bool header_fields(const std::vector<Field>& fields, size_t n, bool decimal_comma) {
  bool text = false;
  for (size_t i = 0; i < n && i < fields.size(); ++i) {
    const Field& f = fields[i];
    // A report's time over its column names (sar's "06:33:51 CPU %user").
    if (i == 0 && n >= 3 && parse_time_field(f.begin, size_t(f.end - f.begin)).form == TimeForm::kTime)
      continue;
    double v;
    FieldKind k = field_value(f, decimal_comma, &v);
    if (k == FIELD_NUMBER) return false;
    if (k == FIELD_MISSING) continue;
    // A word, not a number gone wrong such as 12.5--3 or 1e5x.
    const char* p = f.begin;
    if (p + 1 < f.end && (*p == '-' || *p == '+')) ++p;
    if (is_digit(*p) || *p == '.') return false;
    text = true;
  }
  return text;
}

bool starts_with_time(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  const char* e = p;
  while (!line_end(*e) && !num_is_space(*e) && *e != ',' && *e != ';') ++e;
  if (scan_time(p, size_t(e - p)).form != TimeForm::kNone) return true;
  // A stamp of several words (date's, syslog's) between blanks.
  if (!may_start_stamp(p, e) || *e != ' ') return false;
  return scan_time(p, std::strcspn(p, ",;\t\n")).form == TimeForm::kTime;
}

bool starts_table(char* line) {
  const char sep = detect_separator(line);
  std::vector<Field> fields;
  std::string copy(line);   // splitting unquotes in place
  const size_t n = split_fields(copy.data(), sep, SIZE_MAX, &fields);
  // Comes first because a header such as "x,y" holds no number and would fail the tests below.
  if (header_fields(fields, n, sep == ';')) return true;
  double v;
  if (sep != ' ') {
    for (const Field& f : fields)
      if (field_value(f, sep == ';', &v) == FIELD_NUMBER) return true;
    return false;
  }
  // Testing n first also protects fields[0] on a blank line, which splits into no fields. "3 x"
  // has two and is no table.
  return n == 1 && field_value(fields[0], false, &v) == FIELD_NUMBER;
}
