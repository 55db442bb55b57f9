// Data as tables: lines that are records of fields (separated by commas,
// semicolons, tabs or blanks, with double-quoted fields), header lines that
// name the columns, missing-value markers, and the column choice of -u.
// The grammar of such lines lives here; the reader decides when a file is
// read as a table and where the values go.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>


// One column of a -u choice: a field number (1 is the first field, 0 the
// point's index in its set) or a header name.
struct ColumnRef {
  int number = -1;   // -1 when the column is named
  std::string name;
};

struct ColumnChoice {
  ColumnRef x;
  std::vector<ColumnRef> y;   // one data set each, in this order
  // X:Y:E (1) or X:Y:LO:HI (2): y holds the one y column and then its error
  // columns, each read as a set of its own after it.
  int error_columns = 0;
};

// How the files are read, from the command line (set before any file is read).
struct TableOptions {
  bool columns_given = false;
  ColumnChoice columns;
  // 0: found per file; ' ' runs of white space; else the one separator.
  char separator = 0;
  // One blank line breaks the line, two start a new set.
  bool blank_breaks = false;
  // -timefmt: the one form of the time stamps (strftime's letters), or null.
  const char* time_format = nullptr;
};
extern TableOptions table_options;

// Parses "X:YLIST" (YLIST: a column, a comma-separated list, or a range of
// numbers "2-5"), or "X:Y:E" and "X:Y:LO:HI" for error bars.  On failure
// returns false with a message.
bool parse_column_choice(const char* text, ColumnChoice* out, std::string* error);

// Parses a separator option's argument (",", ";", "tab", "space", or one
// character); 0 when it names no separator.
char parse_separator(const char* text);

// The separator of a record line, outside double quotes: a semicolon if
// there is one, else a tab, else a comma, else blanks (' ').
char detect_separator(const char* line);

// True when sep stands in the line outside double quotes.
bool has_separator(const char* line, char sep);

// True when a line whose first non-blank character is a double quote is a
// record of fields (the closing quote is followed by a separator and more
// text) rather than a set name.
bool quoted_record(const char* line);

struct Field {
  char* begin;
  char* end;
};

// Splits the line (up to its newline or NUL) into fields at sep (' ': runs
// of white space), with leading and trailing blanks of each field left out
// and double-quoted fields unquoted in place ("" inside stands for one
// quote).  Stops after max_fields fields.  Returns the number of fields.
size_t split_fields(char* line, char sep, size_t max_fields, std::vector<Field>* fields);

enum FieldKind { FIELD_NUMBER, FIELD_MISSING, FIELD_TEXT };

// What a field holds: a number (the whole field), a missing value (empty,
// NA, N/A, NaN in any case, "-", "?"), or text.  With decimal_comma a
// comma in place of the decimal point is read as one.
FieldKind field_value(const Field& f, bool decimal_comma, double* out);

// A plain decimal at p (an optional minus, digits, an optional point and
// digits, 15 digits at most, no exponent), read exactly: the digits make an
// exact whole number and one division by an exact power of ten rounds it
// correctly, as strtod would.  Returns its end, or null for anything else,
// which the caller leaves to the general scanners.
inline const char* plain_decimal(const char* p, const char* end, double* out) {
  static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool neg = p < end && *p == '-';
  p += neg;
  const char* const start = p;
  std::uint64_t m = 0;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) m = m * 10 + unsigned(*p++ - '0');
  const long whole = p - start;
  long frac = 0;
  if (p < end && *p == '.') {
    const char* f = ++p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) m = m * 10 + unsigned(*p++ - '0');
    frac = p - f;
  }
  if (whole + frac == 0 || whole + frac > 15) return nullptr;
  if (p < end && ((*p | 0x20) == 'e' || (*p | 0x20) == 'x')) return nullptr;
  const double v = double(m) / kPow10[frac];
  *out = neg ? -v : v;
  return p;
}

// The same as field_value, with a plain decimal taken at once.
inline FieldKind field_value_fast(const Field& f, bool decimal_comma, double* out) {
  if (!decimal_comma && plain_decimal(f.begin, f.end, out) == f.end && f.end != f.begin)
    return FIELD_NUMBER;
  return field_value(f, decimal_comma, out);
}

// A number followed by a unit, as people write them: "48.86°", "12.5%",
// "3.2ms", "1.5 kB" (one blank at most between; the unit letters, %, /
// or any non-ASCII character, no digit).  The number in *out and the unit
// in *unit.
bool number_with_unit(const Field& f, bool decimal_comma, double* out, std::string* unit);

// Whether the n characters at p are word (lower case) in any case.
bool lower_equal(const char* p, size_t n, const char* word);

// Missing in a plain file of points, where a lone "-" stays the error it
// always was.
bool plain_missing(const Field& f);

// A header line: no field is a number, and at least one is a word (text
// that does not start like a number).
bool header_fields(const std::vector<Field>& fields, size_t n, bool decimal_comma);

// Whether a line that does not read as a point, met before a file's first
// point, makes the file a table: a header line, a record with separators
// that holds a number, or a single number.
bool starts_table(char* line);

// Whether a line's first field is shaped like a time stamp (a date, or a
// clock time): a plain file whose first point line starts so is a table.
bool starts_with_time(const char* line);
