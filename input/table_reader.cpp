// The table reader: a file read as records of fields under header lines,
// each chosen y column filling a set of its own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/numparse.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/table.h"
#include "input/timeparse.h"
#include "params/params.h"

namespace {

std::string separator_name(char sep) {
  if (sep == '\t') return "tabs";
  if (sep == ' ') return "blanks";
  return std::string("`") + sep + "'";
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// What a line says as a plain file's line.
std::string plain_message(std::string text) {
  ParsedLine pl;
  if (parse_line(text.data(), &pl) == LINE_ERROR) return pl.text;
  return "Unknown line type";
}

}  // namespace

bool read_record(const char* p, const char* end, RecordShape& shape, double* vals) {
  const char* q = p;
  const char sep = shape.sep;
  for (size_t col = 1;; ++col) {
    if (shape.want[col] && shape.time_col[col]) {
      const char* e = q;
      while (e < end && *e != sep && *e != '\n' && *e != '\r') ++e;
      while (e > q && e[-1] == ' ') --e;
      const TimeField t = parse_time_field(q, size_t(e - q), &shape.zone, &shape.time_style[col]);
      if (t.form != TimeForm::kTime) return false;
      vals[col] = t.seconds;
      q = e;
      while (*q == ' ' || *q == '\r') ++q;
    } else if (shape.want[col]) {
      q = plain_decimal(q, end, &vals[col]);
      if (!q) return false;
      while ((*q == ' ' && sep != ' ') || *q == '\r') ++q;
      const char c = *q;
      if (!(c == sep || c == '\n' || c == '\0' || (sep == ' ' && c == '\t'))) return false;
    } else {
      while (*q != sep && *q != '\n' && *q != '\0' && !(sep == ' ' && *q == '\t')) {
        if (*q == '"') return false;
        ++q;
      }
    }
    if (col == shape.max_col) break;
    if (sep == ' ') {
      if (*q != ' ' && *q != '\t') return false;
      while (*q == ' ' || *q == '\t') ++q;
    } else {
      if (*q != sep) return false;
      ++q;
      while (*q == ' ') ++q;
    }
  }
  return true;
}


TableReader::TableReader(InputReader& in) : in_(in) {
  const TableOptions& o = table_options;
  if (o.columns_given) {
    k_ = int(o.columns.y.size());
    labels_.clear();
    for (const ColumnRef& r : o.columns.y)
      labels_.push_back(r.number >= 0 ? std::to_string(r.number) : r.name);
  }
  sep_ = o.separator;
  decimal_comma_ = sep_ == ';';
}

void TableReader::finish() {
  // The first input's categories name the x axis.
  if (categories_ && x_categories().empty()) x_categories() = category_names_;
  int last = k_ - 1;
  while (last > 0 && sets_[size_t(last)] < 0) --last;
  in_.place.run = cursors_[size_t(last)];
  if (!data_started_) report_headers();
  // A unit that every value of the axis's columns carries names the axis,
  // unless it has a text of its own.
  auto shared_unit = [&](const std::vector<int>& cols) -> std::string {
    std::string unit;
    for (int c : cols) {
      const auto it = units_.find(c);
      if (it == units_.end() || it->second.empty() || (!unit.empty() && unit != it->second))
        return "";
      unit = it->second;
    }
    return unit;
  };
  auto name_axis = [](const char* param, const char* plain, const std::string& unit) {
    const char* now = param_text(param);
    if (!unit.empty() && now && std::strcmp(now, plain) == 0) param_reset(param, unit.c_str());
  };
  name_axis("YUnitText", "Y", shared_unit(ycols_));
  if (xcol_ > 0) name_axis("XUnitText", "X", shared_unit({xcol_}));
}

void TableReader::leave_out(const Field* f, const char* why) {
  if (left_out++ == 0) {
    first_left_line = in_.line_no;
    if (f) {
      first_left_text.assign(f->begin, f->end);
    } else {
      const char* e = line_;
      while (e && e < line_end_ && *e != '\n' && *e != '\r') ++e;
      first_left_text.assign(line_ ? line_ : "", line_ ? size_t(e - line_) : 0);
    }
    if (first_left_text.size() > 200) first_left_text.resize(200);
    first_left_why = why ? why : "";
  }
  if (!f) ++short_records_;
  for (int j = 0; j < k_; ++j) break_line(j);
}

std::string TableReader::separator_hint() const {
  // Most records too short for the columns chosen: the separator is the
  // likely cause.
  if (short_records_ * 2 <= long(index_) + left_out || !sep_) return "";
  return "; fields taken as separated by " + separator_name(sep_) + ", -sep chooses another";
}

double TableReader::category(const Field& f) {
  std::string name(f.begin, f.end);
  const auto it = category_index_.find(name);
  if (it != category_index_.end()) return double(it->second);
  const int n = int(category_names_.size());
  category_index_.emplace(name, n);
  category_names_.push_back(std::move(name));
  return double(n);
}

// Each column's place in its set is kept in its own cursor; the sets are
// started through the reader, whose place then holds the last one's.
void TableReader::start_group(bool first) {
  if (!first) in_.start_set(in_.filename);
  sets_.assign(size_t(k_), -1);
  sets_[0] = in_.place.beyond ? -1 : in_.place.set;
  cursors_.assign(size_t(k_), RunCursor{});
  cursors_[0] = in_.place.run;
  for (int j = 1; j < k_; ++j) {
    sets_[size_t(j)] = in_.fresh_set(in_.filename);
    cursors_[size_t(j)] = in_.place.run;
  }
  has_points_ = false;
  index_ = 0;
  named_ = first && in_.place.named;
  if (data_started_) assign_names();
}

void TableReader::store(int j, double x, double y) {
  RunCursor& c = cursors_[size_t(j)];
  has_points_ = true;
  if (!c.new_group && c.list->count < c.limit) {
    PointRun* run = c.list;
    run->x[run->count] = x;
    run->y[run->count] = y;
    ++run->count;
    in_.place.empty = false;
    return;
  }
  if (sets_[size_t(j)] < 0) {
    in_.ignore_point();
    return;
  }
  in_.add_point(c, x, y);
}

void TableReader::error(const std::string& message) { error_at(in_.line_no, message); }

void TableReader::error_at(long line, const std::string& message) {
  if (!in_.filename) return;   // standard input: skipped, as every bad line there
  if (++in_.errors <= kMaxReports) report(in_.filename, line, message.c_str());
}

void TableReader::blank() {
  if (table_options.blank_breaks && last_blank_ != in_.line_no - 1) {
    for (int j = 0; j < k_; ++j) break_line(j);
  } else if (has_points_) {
    start_group(false);
  }
  last_blank_ = in_.line_no;
}

void TableReader::set_name(const char* text) {
  if (k_ == 1) {
    in_.name_set(text);
  } else {
    for (int j = 0; j < k_; ++j)
      if (sets_[size_t(j)] >= 0)
        SetName(sets_[size_t(j)], (std::string(text) + ":" + labels_[size_t(j)]).c_str());
    in_.place.given = nullptr;
  }
  named_ = true;
}

void TableReader::assign_names() {
  if (named_) return;
  bool renamed = false;
  for (int j = 0; j < k_; ++j) {
    const int s = sets_[size_t(j)];
    const int col = ycols_[size_t(j)];
    if (s < 0) continue;
    if (header_ok_ && col >= 1 && size_t(col) <= header_.size() &&
        !header_[size_t(col - 1)].empty()) {
      SetName(s, header_[size_t(col - 1)].c_str());
      renamed = true;
    } else if (table_options.columns_given && in_.filename) {
      SetName(s, (std::string(in_.filename) + ":" + std::to_string(col)).c_str());
      renamed = true;
    }
    // Otherwise the set keeps the input's name, as a plain file's does.
  }
  if (renamed) in_.place.given = nullptr;
}

int TableReader::find_column(const std::string& name) const {
  if (!header_ok_) return -1;
  for (size_t i = 0; i < header_.size(); ++i)
    if (header_[i] == name) return int(i) + 1;
  // In any case, then by a prefix that only one name has.
  const std::string want = lower(name);
  for (bool prefix : {false, true}) {
    int found = -1;
    for (size_t i = 0; i < header_.size(); ++i) {
      const std::string have = lower(header_[i]);
      if (prefix ? have.compare(0, want.size(), want) == 0 : have == want) {
        if (found >= 0) return -1;   // two that match: say so
        found = int(i) + 1;
      }
    }
    if (found > 0) return found;
  }
  return -1;
}

// The column of -u that r names, in a table whose data lines have n
// fields; false, with a message, when there is none.
bool TableReader::resolve(const ColumnRef& r, size_t n, int* col) const {
  if (r.number >= 0) {
    *col = r.number;
    return true;
  }
  *col = find_column(r.name);
  if (*col > 0) return true;
  const char* file = in_.filename ? in_.filename : "standard input";
  std::fprintf(stderr, "Error: no column `%s' in `%s'\n", r.name.c_str(), file);
  if (header_.empty()) {
    std::fprintf(stderr, "  (it has no header line naming its columns)\n");
  } else if (!header_ok_) {
    std::fprintf(stderr, "  (its header line has %zu fields, its data lines %zu)\n",
                 header_.size(), n);
  } else {
    // The names there are, so that the user can pick one.
    std::string list;
    for (size_t i = 0; i < header_.size(); ++i)
      list += (i ? ", " : "") + header_[i] + " (" + std::to_string(i + 1) + ")";
    std::fprintf(stderr, "  (its columns: %s)\n", list.c_str());
  }
  return false;
}

// The first record that is not a header: its field count decides
// whether the header names the columns, and the columns are found.
bool TableReader::begin_data(size_t n) {
  data_started_ = true;
  // The last header line with as many fields as the data names the
  // columns; the one above it (vmstat's) is just a header.
  header_ok_ = false;
  header_.clear();
  for (const HeaderLine& h : headers_)
    if (h.fields.size() == n) {
      header_ = h.fields;
      header_ok_ = true;
    }
  // A header of fewer names names the first columns; the rest are known
  // by number.
  for (auto h = headers_.rbegin(); !header_ok_ && h != headers_.rend(); ++h)
    if (h->fields.size() >= 2 && h->fields.size() < n) {
      header_ = h->fields;
      header_ok_ = true;
    }
  if (!header_ok_ && !headers_.empty()) header_ = headers_.back().fields;
  ycols_.clear();
  const TableOptions& o = table_options;
  if (!o.columns_given) {
    // One number a line is y against its index.
    xcol_ = n == 1 ? 0 : 1;
    ycols_.push_back(n == 1 ? 1 : 2);
  } else {
    if (!resolve(o.columns.x, n, &xcol_)) return false;
    for (const ColumnRef& r : o.columns.y) {
      int col;
      if (!resolve(r, n, &col)) return false;
      ycols_.push_back(col);
    }
  }
  max_col_ = size_t(xcol_);
  for (int c : ycols_) max_col_ = std::max(max_col_, size_t(c));
  find_time_columns(n);
  // An x column of text: categories, numbered in the order they come.
  if (xcol_ > 0 && size_t(xcol_) <= n && !time_col_[size_t(xcol_)]) {
    double v;
    categories_ = field_value(fields_[size_t(xcol_ - 1)], decimal_comma_, &v) == FIELD_TEXT;
  }
  // Time stamps between blanks may be two words: those take the general path.
  fast_ = !decimal_comma_ && max_col_ < kFastColumns && !(any_time_ && sep_ == ' ') && !categories_;
  shape_ = RecordShape{};
  if (fast_) {
    shape_.sep = sep_;
    shape_.max_col = max_col_;
    shape_.xcol = xcol_;
    shape_.want[xcol_] = true;
    for (int c : ycols_) shape_.want[c] = true;
    shape_.time_col = time_col_;
    shape_.time_style = time_style_;
  }
  ys_.resize(ycols_.size());
  kinds_.resize(ycols_.size());
  assign_names();
  // Words that name nothing are no header: the lines they stand on are
  // the errors they always were.
  if (!header_ok_) report_headers();
  return true;
}

// A chosen column whose field on the first data line is a time stamp is
// read as time stamps, and its axis shows time.
void TableReader::find_time_columns(size_t n) {
  time_col_.assign(max_col_ + 1, 0);
  time_style_.assign(max_col_ + 1, TimeStyle{});
  any_time_ = false;
  auto look = [&](int col, AxisShows* axis) {
    if (col < 1 || size_t(col) > n) return;
    const Field& f = fields_[size_t(col - 1)];
    TimeStyle& style = time_style_[size_t(col)];
    style.format = table_options.time_format;
    if (!style.format) find_date_order(col);
    const TimeField t = parse_time_field(f.begin, size_t(f.end - f.begin), &zone_, &style);
    // A first stamp that is wrong (2026-13-01) still makes a column of
    // time stamps: that record is left out, the rest are read.
    if (t.form == TimeForm::kBad && !style.format) {
      time_col_[size_t(col)] = 1;
      any_time_ = true;
      if (*axis == AxisShows::kNumbers) *axis = AxisShows::kTime;
      return;
    }
    if (t.form != TimeForm::kTime) return;
    time_col_[size_t(col)] = 1;
    any_time_ = true;
    if (*axis == AxisShows::kNumbers)
      *axis = t.clock_only ? AxisShows::kClock : AxisShows::kTime;
    else if (*axis == AxisShows::kClock && !t.clock_only)
      *axis = AxisShows::kTime;
  };
  look(xcol_, &XAxisShows);
  for (int c : ycols_) look(c, &YAxisShows);
}

// The value of a chosen column's field; *bad is set for a time stamp
// that is wrong (a line error with its own message).
FieldKind TableReader::value(int col, double* out, const char** bad) {
  const Field& f = fields_[size_t(col - 1)];
  if (!time_col_.empty() && time_col_[size_t(col)]) {
    if (f.begin != f.end) {
      const TimeField t =
          parse_time_field(f.begin, size_t(f.end - f.begin), &zone_, &time_style_[size_t(col)]);
      if (t.form == TimeForm::kTime) {
        *out = t.seconds;
        return FIELD_NUMBER;
      }
      if (t.form == TimeForm::kBad) {
        *bad = t.error;
        return FIELD_TEXT;
      }
    }
  }
  const FieldKind k = field_value_fast(f, decimal_comma_, out);
  if (k != FIELD_TEXT) return k;
  // 48.86°, 12.5%, 3.2ms, 1.5 kB: the number, and its unit noted.
  std::string unit;
  if (!number_with_unit(f, decimal_comma_, out, &unit)) return k;
  auto [it, fresh] = units_.emplace(col, unit);
  if (!fresh && it->second != unit) it->second.clear();
  return FIELD_NUMBER;
}

// The order of a slash date's day and month in a column: from the first
// stamp that says it (a day over 12), this one or one in the lines that
// follow in the block; else the locale's, said once.
void TableReader::find_date_order(int col) {
  const Field& f = fields_[size_t(col - 1)];
  const size_t len = size_t(f.end - f.begin);
  const char* slash = static_cast<const char*>(std::memchr(f.begin, '/', std::min<size_t>(len, 3)));
  if (!slash || f.begin[0] < '0' || f.begin[0] > '9') return;
  TimeStyle& style = time_style_[size_t(col)];
  bool decided = false;
  style.order = slash_order(f.begin, len, &decided);
  if (decided) return;
  std::vector<Field> fields;
  for (std::string& line : in_.lines_ahead(5000)) {
    const size_t n = split_fields(line.data(), sep_, size_t(col), &fields);
    if (n < size_t(col)) continue;
    const Field& g = fields[size_t(col - 1)];
    style.order = slash_order(g.begin, size_t(g.end - g.begin), &decided);
    if (decided) return;
  }
  style.order = locale_day_month();
  std::fprintf(stderr, "Warning:  dates such as `%.*s' in `%s' read as %s, the locale's order\n",
               int(len), f.begin, in_.filename ? in_.filename : "standard input",
               style.order == DayMonth::kDayFirst ? "day/month" : "month/day");
}

void TableReader::report_headers() {
  for (const HeaderLine& h : headers_) error_at(h.line, h.message);
  headers_.clear();
}

bool TableReader::fast_record(const char* p, const char* end) {
  double vals[kFastColumns];
  if (!read_record(p, end, shape_, vals)) return false;
  const double x = shape_.xcol ? vals[shape_.xcol] : index_;
  index_ += 1;
  const size_t k = ycols_.size();
  for (size_t j = 0; j < k; ++j) store(int(j), x, vals[ycols_[j]]);
  return true;
}

// A parameter, move or draw line: what it means
// everywhere, a move or draw being a point of the first column.
bool TableReader::special_line(char* text) {
  ParsedLine pl;
  switch (parse_line(text, &pl)) {
    case LINE_PARAM:
      in_.param_line(pl.name, pl.value);
      return true;
    case LINE_MOVE:
      for (int j = 0; j < k_; ++j) break_line(j);
      [[fallthrough]];
    case LINE_DRAW:
      if (std::isfinite(pl.x) && std::isfinite(pl.y)) {
        store(0, pl.x, pl.y);
      } else {
        ++not_finite;
        break_line(0);
      }
      return true;
    default:
      error(pl.text ? pl.text : "Unknown line type");
      return true;
  }
}

// The separator found in the first record, or an explicit one checked
// there; false when the file does not use the one given.
bool TableReader::check_separator(char* p) {
  if (!sep_) {
    sep_ = detect_separator(p);
    if (sep_ == '\t') settle_separator(p);
    decimal_comma_ = sep_ == ';';
  } else if (!first_record_seen_) {
    // An explicit separator that the file does not use.
    if (sep_ != ' ' && !has_separator(p, sep_)) {
      std::vector<Field> words;
      if (detect_separator(p) != ' ' || split_fields(p, ' ', 2, &words) > 1) {
        report(in_.filename, in_.line_no,
               ("Fields are not separated by " + separator_name(sep_)).c_str());
        return false;
      }
    }
  }
  first_record_seen_ = true;
  return true;
}

// Tabs that stand beside runs of blanks between numbers (columns lined up
// by hand: lcdemo.dat, sar's output) separate no more than the blanks do:
// such a file is read as blank-separated.  Decided from the first lines
// together.
void TableReader::settle_separator(char* p) {
  std::vector<std::string> lines{std::string(p)};
  for (std::string& l : in_.lines_ahead(20)) lines.push_back(std::move(l));
  // Tabs in a title line only (sar's first line) separate nothing.
  size_t with_tabs = 0, counted = 0;
  for (const std::string& line : lines) {
    const char* q = line.c_str();
    while (*q == ' ' || *q == '\t') ++q;
    if (*q == '#' || *q == '\0') continue;
    ++counted;
    with_tabs += line.find('\t') != std::string::npos;
  }
  if (counted >= 3 && with_tabs * 2 < counted) {
    sep_ = ' ';
    return;
  }
  std::vector<Field> fields;
  for (std::string& line : lines) {
    const char* q = line.c_str();
    while (*q == ' ' || *q == '\t') ++q;
    if (*q == '#' || *q == '\0') continue;
    split_fields(line.data(), '\t', SIZE_MAX, &fields);
    for (const Field& f : fields) {
      std::vector<Field> words;
      std::string copy(f.begin, f.end);
      if (split_fields(copy.data(), ' ', 3, &words) < 2) continue;
      double a, b;
      if (field_value(words[0], false, &a) == FIELD_NUMBER &&
          field_value(words[1], false, &b) == FIELD_NUMBER) {
        sep_ = ' ';
        return;
      }
    }
  }
}

bool TableReader::line(char* text, const char* end) {
  ++in_.line_no;
  line_ = text;
  line_end_ = end;
  char* p = text;
  while (num_is_space(*p)) ++p;
  if (*p == '\0') {
    blank();
    return true;
  }
  if (*p == '#') return true;
  if (*p == '"' && !quoted_record(p)) {
    ParsedLine pl;
    parse_line(text, &pl);
    set_name(pl.text);
    return true;
  }
  // A first word that ends in a colon is a parameter line, unless the
  // separator is in it; move and draw lines are points of the first column.
  // Neither starts like a number.
  if (data_started_ && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.' || *p == '+')) {
    if (!fast_ || !fast_record(p, end)) record(split_fields(p, sep_, max_col_, &fields_));
    return true;
  }
  char* w = p;
  while (*w && !num_is_space(*w)) ++w;
  const size_t wn = size_t(w - p);
  const bool has_sep = sep_ && sep_ != ' ' && std::memchr(p, sep_, wn);
  // A word with a colon that names no setting, among records (sar's
  // "Average:"), is a record's first field.
  bool record_label = data_started_ && sep_ == ' ' && wn > 1 && p[wn - 1] == ':' &&
                      !param_text(std::string(p, wn - 1).c_str());
  if (record_label) {
    // As many words as a record has.
    size_t words = 0;
    for (const char* q = p; *q && *q != '\n';) {
      while (*q == ' ' || *q == '\t') ++q;
      if (!*q || *q == '\n') break;
      ++words;
      while (*q && *q != '\n' && *q != ' ' && *q != '\t') ++q;
    }
    record_label = words >= max_col_ && words > 2;
  }
  if (!has_sep && !record_label &&
      ((wn > 1 && p[wn - 1] == ':') || lower_equal(p, wn, "move") || lower_equal(p, wn, "draw")))
    return special_line(text);
  if (!check_separator(p)) return false;
  // Splitting unquotes in place; a header line may need its own text.
  std::string whole;
  if (!data_started_) whole.assign(text, size_t(end - text));
  const size_t n = split_fields(p, sep_, data_started_ ? max_col_ : SIZE_MAX, &fields_);
  if (data_started_ && !has_points_ && header_fields(fields_, n, decimal_comma_)) {
    // A header repeated after a blank-line break: the sets of this block
    // take its names.
    header_.clear();
    for (size_t i = 0; i < n; ++i) header_.emplace_back(fields_[i].begin, fields_[i].end);
    header_ok_ = true;
    named_ = false;
    assign_names();
    return true;
  }
  if (!data_started_) {
    // A title over the table ("Linux 6.1 (host) 01/04/27") is mostly
    // words: no record yet, and a header unless a later line names the
    // columns.
    size_t numbers = 0;
    for (size_t i = 0; i < n; ++i) {
      double v;
      numbers += field_value(fields_[i], decimal_comma_, &v) != FIELD_TEXT ||
                 parse_time_field(fields_[i].begin, size_t(fields_[i].end - fields_[i].begin)).form ==
                     TimeForm::kTime;
    }
    if (header_fields(fields_, n, decimal_comma_) || numbers * 2 < n) {
      HeaderLine h{in_.line_no, plain_message(whole), {}};
      for (const Field& f : fields_) h.fields.emplace_back(f.begin, f.end);
      headers_.push_back(std::move(h));
      return true;
    }
    if (!begin_data(n)) return false;
  }
  record(n);
  return true;
}
// A file that is a table only by its look, with no column chosen and no
// header that names its columns, keeps the messages of a plain file's lines.
void TableReader::strict_record(size_t n) {
  auto beyond = [&](int col) {
    error(col == 2 ? "Cannot read second coordinate" : "Unknown line type");
  };
  auto not_number = [&](bool is_x) {
    error(is_x || xcol_ == 0 ? "Unknown line type" : "Cannot read second coordinate");
  };
  double v;
  const char* bad = nullptr;
  if (xcol_ > 0 && n > 0 && value(xcol_, &v, &bad) == FIELD_TEXT) return bad ? error(bad) : not_number(true);
  if (size_t(xcol_) > n) return beyond(xcol_);
  for (int c : ycols_)
    if (size_t(c) > n) return beyond(c);
  for (int c : ycols_) {
    if (value(c, &v, &bad) == FIELD_TEXT) return bad ? error(bad) : not_number(false);
  }
}

// A record that cannot be read (a chosen field of text, too few fields) is
// left out and breaks its lines; one warning per file counts them.
void TableReader::record(size_t n) {
  const bool lenient = table_options.columns_given || header_ok_ || sep_ != ' ' || categories_;
  if (!lenient) strict_record(n);
  if (size_t(xcol_) > n) return lenient ? leave_out(nullptr) : void();
  for (int c : ycols_)
    if (size_t(c) > n) return lenient ? leave_out(nullptr) : void();
  const char* bad = nullptr;
  double x = index_;
  FieldKind xk = FIELD_NUMBER;
  if (xcol_ > 0) {
    const Field& f = fields_[size_t(xcol_ - 1)];
    xk = value(xcol_, &x, &bad);
    if (xk == FIELD_TEXT && categories_ && !bad) {
      x = category(f);
      xk = FIELD_NUMBER;
    }
    if (bad || xk == FIELD_TEXT) return lenient ? leave_out(&f, bad) : void();
  }
  const size_t k = ycols_.size();
  for (size_t j = 0; j < k; ++j) {
    kinds_[j] = value(ycols_[j], &ys_[j], &bad);
    if (bad || kinds_[j] == FIELD_TEXT)
      return lenient ? leave_out(&fields_[size_t(ycols_[j] - 1)], bad) : void();
  }
  index_ += 1;
  for (size_t j = 0; j < k; ++j) {
    // A point without a place: left out, and its line breaks there.
    if (xk == FIELD_MISSING || kinds_[j] == FIELD_MISSING) {
      ++missing;
      break_line(int(j));
    } else if (!std::isfinite(x) || !std::isfinite(ys_[j])) {
      ++not_finite;
      break_line(int(j));
    } else {
      store(int(j), x, ys_[j]);
    }
  }
}
