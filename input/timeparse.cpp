// Time stamps read by hand: a fixed grammar of digits and separators; the
// calendar and the local time zone are core/calendar's.
#include "input/timeparse.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <ctime>

namespace {

// The helpers of the usual form are inlined into the two entry points, so
// that the cursor and the result stay in registers: a result put together
// in memory field by field and read back whole stalls the processor.
#define TIME_INLINE inline __attribute__((always_inline))

constexpr const char* kUnreadable = "Unreadable date or time";
constexpr const char* kBadMonth = "Bad date: month out of range";
constexpr const char* kBadDay = "Bad date: day out of range for its month";
constexpr const char* kBadHour = "Bad time: hour out of range";
constexpr const char* kBadMinute = "Bad time: minute out of range";
constexpr const char* kBadSecond = "Bad time: second out of range";
constexpr const char* kBadOffset = "Bad time zone offset";

bool digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over s[0, n) that never reads past the end.
struct Cursor {
  const char* s;
  std::size_t n;
  std::size_t i = 0;

  char peek(std::size_t k = 0) const { return i + k < n ? s[i + k] : '\0'; }
  bool digit_at(std::size_t k) const { return digit(peek(k)); }
  // Exactly count digits as a number, or -1.
  int digits(int count) {
    int v = 0;
    for (int k = 0; k < count; k++) {
      if (!digit_at(0)) return -1;
      v = v * 10 + (s[i++] - '0');
    }
    return v;
  }
};

TIME_INLINE TimeField bad(const char* message) { return {TimeForm::kBad, false, 0, 0, message}; }

// .fff at the cursor, which stands at the point; false when no digit follows.
TIME_INLINE bool read_fraction(Cursor& c, double* frac) {
  static constexpr double kTenths[16] = {1e-0, 1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                         1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
  const char* p = c.s + c.i + 1;
  const char* end = c.s + c.n;
  if (p == end || !digit(*p)) return false;
  // Digits beyond the fifteenth (below a femtosecond) are dropped; the
  // rest, exact as a whole number, scaled by a power of ten: within an ulp
  // of the fraction, far below what seconds since 1970 keep of it, and a
  // multiplication where a division would cost the reader its inner loop.
  std::uint64_t digits = 0;
  int kept = 0;
  for (; p < end && digit(*p); p++) {
    if (kept < 15) {
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      kept++;
    }
  }
  c.i = static_cast<std::size_t>(p - c.s);
  *frac = static_cast<double>(digits) * kTenths[kept];
  return true;
}

// The usual shape, yyyy-mm-ddThh:mm:ss (or with a space), recognised at
// its fixed places in one pass: the fields into f[0..5].
TIME_INLINE bool fixed_shape(const char* s, std::size_t n, int f[6]) {
  if (n < 19 || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  static constexpr int kAt[6] = {0, 5, 8, 11, 14, 17};
  unsigned bad = 0;
  for (int k = 0; k < 6; k++) {
    const unsigned a = static_cast<unsigned char>(s[kAt[k]]) - '0';
    const unsigned b = static_cast<unsigned char>(s[kAt[k] + 1]) - '0';
    bad |= (a > 9) | (b > 9);
    f[k] = static_cast<int>(a * 10 + b);
  }
  const unsigned c = static_cast<unsigned char>(s[2]) - '0';
  const unsigned d = static_cast<unsigned char>(s[3]) - '0';
  bad |= (c > 9) | (d > 9);
  f[0] = f[0] * 100 + static_cast<int>(c * 10 + d);
  return !bad;
}

// hh:mm[:ss[.fff]] at the cursor, which stands at the hour's first digit.
// Leaves seconds of the day and the fraction; null or an error message.
const char* read_clock(Cursor& c, std::int64_t* secs, double* frac) {
  int hour = c.digit_at(1) ? c.digits(2) : c.digits(1);
  if (hour < 0 || c.peek() != ':') return kUnreadable;
  c.i++;
  const int minute = c.digits(2);
  if (minute < 0 || c.digit_at(0)) return kUnreadable;
  int second = 0;
  *frac = 0;
  if (c.peek() == ':') {
    c.i++;
    second = c.digits(2);
    if (second < 0 || c.digit_at(0)) return kUnreadable;
    if (c.peek() == '.' && !read_fraction(c, frac)) return kUnreadable;
  }
  if (hour > 23) return kBadHour;
  if (minute > 59) return kBadMinute;
  if (second > 59) return kBadSecond;
  *secs = hour * 3600 + minute * 60 + second;
  return nullptr;
}

// Z, +hh, +hhmm, +hh:mm (or with a minus) at the cursor: seconds east of
// UTC in *east and true; false with nothing taken when none is there.
bool read_offset(Cursor& c, std::int64_t* east, const char** error) {
  const char ch = c.peek();
  if (ch == 'Z' || ch == 'z') {
    c.i++;
    *east = 0;
    return true;
  }
  if (ch != '+' && ch != '-') return false;
  c.i++;
  const int hours = c.digits(2);
  int minutes = 0;
  if (hours < 0) {
    *error = kBadOffset;
    return true;
  }
  if (c.peek() == ':' || c.digit_at(0)) {
    if (c.peek() == ':') c.i++;
    minutes = c.digits(2);
  }
  if (minutes < 0 || minutes > 59 || hours > 23 || c.digit_at(0)) {
    *error = kBadOffset;
    return true;
  }
  *east = (ch == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  return true;
}

// A clock time starts here: one or two digits and a colon.
bool clock_ahead(const Cursor& c) {
  return c.digit_at(0) && (c.peek(1) == ':' || (c.digit_at(1) && c.peek(2) == ':'));
}

// The end of every form: an offset or local time, and the field made.
TIME_INLINE TimeField finish(Cursor& c, std::int64_t civil, double frac, bool has_clock, bool clock_only,
                 LocalZone* zone) {
  std::int64_t utc;
  std::int64_t east = 0;
  const char* offset_error = nullptr;
  if (has_clock && read_offset(c, &east, &offset_error)) {
    if (offset_error) return bad(offset_error);
    utc = civil - east;
  } else {
    utc = local_to_utc(civil, zone);
  }
  return {TimeForm::kTime, clock_only, static_cast<double>(utc) + frac, c.i, nullptr};
}

// yyyy-mm-ddThh:mm:ss as fixed_shape read it, and what follows.  Checked
// in the order of the general path, so that both give the same message for
// the same field.
TIME_INLINE TimeField full_form(const char* s, std::size_t n, const int f[6], LocalZone* zone) {
  if (f[1] < 1 || f[1] > 12) [[unlikely]] return bad(kBadMonth);
  if (f[2] < 1 || f[2] > days_in_month(f[0], f[1])) [[unlikely]] return bad(kBadDay);
  if (f[3] > 23) [[unlikely]] return bad(kBadHour);
  if (f[4] > 59) [[unlikely]] return bad(kBadMinute);
  if (f[5] > 59) [[unlikely]] return bad(kBadSecond);
  const std::int64_t civil =
      days_from_civil(f[0], f[1], f[2]) * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
  Cursor c{s, n, 19};
  double frac = 0;
  if (c.digit_at(0)) [[unlikely]] return bad(kUnreadable);
  if (c.peek() == '.' && !read_fraction(c, &frac)) [[unlikely]] return bad(kUnreadable);
  return finish(c, civil, frac, true, false, zone);
}

TimeField general_form(const char* s, std::size_t n, LocalZone* zone, const TimeStyle* style);
TimeField by_format(const char* s, std::size_t n, const char* format, LocalZone* zone);

TIME_INLINE TimeField scan(const char* s, std::size_t n, LocalZone* zone, const TimeStyle* style) {
  int f[6];
  if (style && style->format) [[unlikely]] return by_format(s, n, style->format, zone);
  if (fixed_shape(s, n, f)) return full_form(s, n, f, zone);
  return general_form(s, n, zone, style);
}

TimeField other_forms(const char* s, std::size_t n, LocalZone* zone, DayMonth order);

// Every other form, by the cursor.
TimeField general_form(const char* s, std::size_t n, LocalZone* zone, const TimeStyle* style) {
  Cursor c{s, n};
  const bool dated = c.digit_at(0) && c.digit_at(1) && c.digit_at(2) && c.digit_at(3) &&
                     c.peek(4) == '-' && c.digit_at(5);
  if (!dated && !clock_ahead(c))
    return other_forms(s, n, zone, style ? style->order : DayMonth::kMonthFirst);

  std::int64_t days = 0;
  std::int64_t secs = 0;
  double frac = 0;
  bool has_clock = !dated;
  if (dated) {
    const int year = c.digits(4);
    c.i++;
    const int month = c.digits(2);
    if (month < 0 || c.peek() != '-') [[unlikely]] return bad(kUnreadable);
    c.i++;
    const int day = c.digits(2);
    if (day < 0 || c.digit_at(0)) [[unlikely]] return bad(kUnreadable);
    if (month < 1 || month > 12) [[unlikely]] return bad(kBadMonth);
    if (day < 1 || day > days_in_month(year, month)) [[unlikely]] return bad(kBadDay);
    days = days_from_civil(year, month, day);
    if (c.peek() == 'T' || c.peek() == 't') {
      c.i++;
      if (!clock_ahead(c)) [[unlikely]] return bad(kUnreadable);
      has_clock = true;
    } else if (c.peek() == ' ') {
      // The time of day of the space form; anything else is the next field.
      c.i++;
      has_clock = clock_ahead(c);
      if (!has_clock) c.i--;
    }
  }
  if (has_clock) {
    if (const char* error = read_clock(c, &secs, &frac)) [[unlikely]] return bad(error);
  }

  return finish(c, days * 86400 + secs, frac, has_clock, !dated, zone);
}

// ---- The forms of words and of other separators ----

bool alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The word at the cursor equals one of names (lower case) in full, or in
// its first three letters; the word ends at a letter that does not follow.
// Returns its index + 1 and takes it, or 0 and takes nothing.
int name_at(Cursor& c, const char* const* names, int count) {
  std::size_t len = 0;
  while (alpha(c.peek(len))) len++;
  if (len < 3) return 0;
  for (int k = 0; k < count; k++) {
    const char* w = names[k];
    std::size_t wl = 0;
    while (w[wl]) wl++;
    if (len != 3 && len != wl) continue;
    // "Sept" is written too.
    if (len == 4 && k == 8 && lower(c.peek(3)) == 't' && lower(c.peek(0)) == 's' &&
        lower(c.peek(1)) == 'e' && lower(c.peek(2)) == 'p') {
      c.i += 4;
      return k + 1;
    }
    std::size_t j = 0;
    while (j < len && lower(c.peek(j)) == w[j]) j++;
    if (j == len) {
      c.i += len;
      return k + 1;
    }
  }
  return 0;
}

constexpr const char* kMonths[12] = {"january", "february", "march",     "april",
                                     "may",     "june",     "july",      "august",
                                     "september", "october", "november", "december"};
constexpr const char* kDays[7] = {"monday", "tuesday", "wednesday", "thursday",
                                  "friday", "saturday", "sunday"};

int month_at(Cursor& c) { return name_at(c, kMonths, 12); }
bool day_name_at(Cursor& c) { return name_at(c, kDays, 7) != 0; }

std::size_t blanks(Cursor& c) {
  std::size_t k = 0;
  while (c.peek() == ' ' || c.peek() == '\t') c.i++, k++;
  return k;
}

// From min to max digits as a number, or -1 with nothing taken.
// With run_on, digits may follow (the next conversion of a format).
int number_at(Cursor& c, int min, int max, int* count = nullptr, bool run_on = false) {
  int v = 0, k = 0;
  while (k < max && c.digit_at(0)) v = v * 10 + (c.s[c.i++] - '0'), k++;
  if (k < min || (!run_on && c.digit_at(0))) {
    c.i -= std::size_t(k);
    return -1;
  }
  if (count) *count = k;
  return v;
}

// Two-digit years as POSIX reads them: 69 to 99 are 19xx, 00 to 68 20xx.
int full_year(int year, int digits) {
  if (digits != 2) return year;
  return year < 69 ? 2000 + year : 1900 + year;
}

// A year-less stamp (syslog) falls in the year that puts it at most about
// a month ahead of now.
int year_for(int month, int day) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  const int year = tm.tm_year + 1900;
  const std::int64_t then = days_from_civil(year, month, day);
  const std::int64_t today = days_from_civil(year, tm.tm_mon + 1, tm.tm_mday);
  return then > today + 31 ? year - 1 : year;
}

// A zone by its name: seconds east of UTC, or false for a name that is
// taken as the local zone's.
bool named_zone(const char* w, std::size_t len, std::int64_t* east) {
  static const struct {
    const char* name;
    int hours;
  } kZones[] = {{"utc", 0},  {"gmt", 0},  {"ut", 0},   {"z", 0},   {"est", -5}, {"edt", -4},
                {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
  for (const auto& z : kZones) {
    std::size_t k = 0;
    while (k < len && z.name[k] && lower(w[k]) == z.name[k]) k++;
    if (k == len && !z.name[k]) {
      *east = z.hours * 3600;
      return true;
    }
  }
  return false;
}

struct Stamp {
  int year = -1, month = 0, day = 0;
  bool year_given = false;
  bool fraction_apart = false;   // a format's %S.%f: the fraction is %f's
  bool has_clock = false;
  std::int64_t secs = 0;
  double frac = 0;
  bool has_zone = false;   // an offset or a known zone's name
  std::int64_t east = 0;
};

// " AM" / " PM" after a clock time (also without the blank).
const char* meridian(Cursor& c, Stamp& st) {
  const std::size_t at = c.i;
  blanks(c);
  const char a = lower(c.peek()), m = lower(c.peek(1));
  if ((a == 'a' || a == 'p') && m == 'm' && !alpha(c.peek(2))) {
    std::int64_t hour = st.secs / 3600;
    if (hour < 1 || hour > 12) return kBadHour;
    if (hour == 12) hour = 0;
    if (a == 'p') hour += 12;
    st.secs = hour * 3600 + st.secs % 3600;
    c.i += 2;
    return nullptr;
  }
  c.i = at;
  return nullptr;
}

// [blanks] clock [AM|PM] at the cursor, when one is there; the cursor is
// left before the blanks otherwise.
const char* clock_part(Cursor& c, Stamp& st, bool space_only) {
  const std::size_t at = c.i;
  if (space_only ? blanks(c) == 0 : false) return nullptr;
  if (!clock_ahead(c)) {
    c.i = at;
    return nullptr;
  }
  if (const char* e = read_clock(c, &st.secs, &st.frac)) return e;
  st.has_clock = true;
  return meridian(c, st);
}

// [blanks] zone after a clock time: Z, an offset, or a name of letters.
const char* zone_part(Cursor& c, Stamp& st) {
  const std::size_t at = c.i;
  const std::size_t gap = blanks(c);
  const char ch = c.peek();
  if (ch == '+' || ch == '-' || (gap == 0 && (ch == 'Z' || ch == 'z') && !alpha(c.peek(1)))) {
    const char* error = nullptr;
    if (read_offset(c, &st.east, &error)) {
      if (error) return error;
      st.has_zone = true;
      return nullptr;
    }
  }
  if (gap > 0 && ch >= 'A' && ch <= 'Z') {
    std::size_t len = 0;
    while (alpha(c.peek(len))) len++;
    // A month or a word of the next field is no zone.
    if (len >= 1 && len <= 5 && !(c.peek(len) >= '0' && c.peek(len) <= '9')) {
      Cursor probe = c;
      if (month_at(probe) == 0 || len > 3) {
        bool upper = true;
        for (std::size_t k = 0; k < len; k++) upper = upper && c.peek(k) >= 'A' && c.peek(k) <= 'Z';
        if (upper) {
          st.has_zone = named_zone(c.s + c.i, len, &st.east);
          c.i += len;
          return nullptr;
        }
      }
    }
  }
  c.i = at;
  return nullptr;
}

// [blanks] yyyy, when the stamp has no year yet (date's output ends so).
void trailing_year(Cursor& c, Stamp& st) {
  if (st.year >= 0) return;
  const std::size_t at = c.i;
  if (blanks(c) > 0) {
    int digits = 0;
    const int y = number_at(c, 4, 4, &digits);
    if (y >= 0) {
      st.year = y;
      return;
    }
  }
  c.i = at;
}

TimeField made(Cursor& c, Stamp& st, LocalZone* zone) {
  if (st.year < 0) st.year = year_for(st.month, st.day);
  else st.year_given = true;
  if (st.month < 1 || st.month > 12) return bad(kBadMonth);
  if (st.day < 1 || st.day > days_in_month(st.year, st.month)) return bad(kBadDay);
  const std::int64_t civil = days_from_civil(st.year, st.month, st.day) * 86400 + st.secs;
  const std::int64_t utc = st.has_zone ? civil - st.east : local_to_utc(civil, zone);
  return {TimeForm::kTime, false, static_cast<double>(utc) + st.frac, c.i, nullptr};
}

// What follows a date: a time of day, a zone, a year.
TimeField date_then_clock(Cursor& c, Stamp& st, LocalZone* zone) {
  if (const char* e = clock_part(c, st, true)) return bad(e);
  if (st.has_clock) {
    if (const char* e = zone_part(c, st)) return bad(e);
    trailing_year(c, st);
  }
  return made(c, st, zone);
}

// Stamps led by a word: [day name[,]] then "Mon dd [yyyy] [clock ...]"
// (date, asctime, syslog) or "dd Mon yyyy [clock] [zone]" (RFC 2822).
TimeField word_led(Cursor& c, LocalZone* zone) {
  Stamp st;
  const bool day_named = day_name_at(c);
  if (day_named) {
    if (c.peek() == ',') c.i++;
    if (blanks(c) == 0) return {TimeForm::kNone, false, 0, 0, nullptr};
  }
  if ((st.month = month_at(c)) != 0) {
    if (blanks(c) == 0) return {TimeForm::kNone, false, 0, 0, nullptr};
    st.day = number_at(c, 1, 2);
    if (st.day < 0) return {TimeForm::kNone, false, 0, 0, nullptr};
    // "Jan 4, 2027" and "Jan 4 2027 10:00"
    const std::size_t at = c.i;
    if (c.peek() == ',') c.i++;
    if (blanks(c) > 0 && c.digit_at(0) && !clock_ahead(c)) {
      int digits = 0;
      st.year = number_at(c, 4, 4, &digits);
      if (st.year < 0) c.i = at;
    } else {
      c.i = at;
    }
    // Without a year a stamp needs its time of day: "May 5" is a word and
    // a number, not a date.
    const TimeField t = date_then_clock(c, st, zone);
    if (!st.has_clock && !day_named && t.form == TimeForm::kTime && !st.year_given)
      return {TimeForm::kNone, false, 0, 0, nullptr};
    return t;
  }
  if (!day_named || !c.digit_at(0)) return {TimeForm::kNone, false, 0, 0, nullptr};
  st.day = number_at(c, 1, 2);
  if (st.day < 0 || blanks(c) == 0 || (st.month = month_at(c)) == 0 || blanks(c) == 0)
    return {TimeForm::kNone, false, 0, 0, nullptr};
  int digits = 0;
  st.year = number_at(c, 2, 4, &digits);
  if (st.year < 0 || digits == 3) return bad(kUnreadable);
  st.year = full_year(st.year, digits);
  return date_then_clock(c, st, zone);
}

// Stamps led by digits that are neither ISO dates nor clock times.
TimeField digit_led(Cursor& c, LocalZone* zone, DayMonth order) {
  Stamp st;
  int d1 = 0;
  const int a = number_at(c, 1, 4, &d1);
  if (a < 0) return {TimeForm::kNone, false, 0, 0, nullptr};
  const char sep = c.peek();
  if (sep == ' ' && d1 <= 2) {
    // "04 Jan 2027 03:44:51 +0000": RFC 2822 without its day name.
    const std::size_t at = c.i;
    blanks(c);
    if ((st.month = month_at(c)) == 0 || blanks(c) == 0) {
      c.i = at;
      return {TimeForm::kNone, false, 0, 0, nullptr};
    }
    int digits = 0;
    st.year = number_at(c, 4, 4, &digits);
    if (st.year < 0) return {TimeForm::kNone, false, 0, 0, nullptr};
    st.day = a;
    return date_then_clock(c, st, zone);
  }
  if (sep == '-' && d1 <= 2 && alpha(c.peek(1))) {
    // 19-Sep-03, 19-Sep-2003
    c.i++;
    if ((st.month = month_at(c)) == 0 || c.peek() != '-') return {TimeForm::kNone, false, 0, 0, nullptr};
    c.i++;
    int digits = 0;
    st.year = number_at(c, 2, 4, &digits);
    if (st.year < 0 || digits == 3) return bad(kUnreadable);
    st.year = full_year(st.year, digits);
    st.day = a;
    return date_then_clock(c, st, zone);
  }
  if (sep != '.' && sep != '/') return {TimeForm::kNone, false, 0, 0, nullptr};
  // a.b.c or a/b/c: all three must be there, or it is something else (a
  // number, a fraction, a version).
  c.i++;
  int d2 = 0, d3 = 0;
  const int b = number_at(c, 1, 2, &d2);
  if (b < 0 || c.peek() != sep) return {TimeForm::kNone, false, 0, 0, nullptr};
  c.i++;
  const int y = number_at(c, 2, 4, &d3);
  if (y < 0 || d3 == 3) return {TimeForm::kNone, false, 0, 0, nullptr};
  if (d1 == 4) {
    // Y/m/d (and Y.m.d)
    if (d3 > 2) return {TimeForm::kNone, false, 0, 0, nullptr};
    st.year = a;
    st.month = b;
    st.day = y;
  } else if (d1 == 3) {
    return {TimeForm::kNone, false, 0, 0, nullptr};
  } else {
    if (sep == '.' && d3 != 4) return {TimeForm::kNone, false, 0, 0, nullptr};
    st.year = full_year(y, d3);
    const bool day_first = sep == '.' || order == DayMonth::kDayFirst;
    st.day = day_first ? a : b;
    st.month = day_first ? b : a;
  }
  return date_then_clock(c, st, zone);
}

TimeField other_forms(const char* s, std::size_t n, LocalZone* zone, DayMonth order) {
  Cursor c{s, n};
  if (alpha(c.peek())) return word_led(c, zone);
  if (c.digit_at(0)) return digit_led(c, zone, order);
  return {TimeForm::kNone, false, 0, 0, nullptr};
}

// ---- A form given outright ----

// An hour, minute or second of a -timefmt format at the cursor into st.
const char* convert_clock(char letter, Cursor& c, Stamp& st, bool* twelve) {
  const int v = number_at(c, 1, 2, nullptr, true);
  if (v < 0) return kUnreadable;
  switch (letter) {
    case 'M':
      if (v > 59) return kBadMinute;
      st.secs = st.secs / 3600 * 3600 + v * 60 + st.secs % 60;
      return nullptr;
    case 'S':
      if (v > 60) return kBadSecond;
      st.secs = st.secs / 60 * 60 + v;
      if (!st.fraction_apart && c.peek() == '.' && c.digit_at(1) && !read_fraction(c, &st.frac))
        return kUnreadable;
      return nullptr;
    default:   // H, I, k, l
      *twelve = *twelve || letter == 'I' || letter == 'l';
      st.secs = st.secs % 3600 + v * 3600;
      st.has_clock = true;
      return nullptr;
  }
}

// %s: seconds since 1970, with a sign and a fraction.
const char* convert_epoch(Cursor& c, double* epoch) {
  const std::size_t at = c.i;
  if (c.peek() == '-' || c.peek() == '+') c.i++;
  const int before = int(c.i);
  std::int64_t whole = 0;
  while (c.digit_at(0) && c.i - std::size_t(before) < 18) whole = whole * 10 + (c.s[c.i++] - '0');
  if (int(c.i) == before || c.digit_at(0)) {
    c.i = at;
    return kUnreadable;
  }
  double frac = 0;
  if (c.peek() == '.' && c.digit_at(1)) read_fraction(c, &frac);
  const double v = static_cast<double>(whole) + frac;
  *epoch = c.s[at] == '-' ? -v : v;
  return nullptr;
}

// One conversion of a -timefmt format at the cursor into st; null, or the
// reason it does not read.
const char* convert(char letter, Cursor& c, Stamp& st, bool* pm, bool* twelve, double* epoch,
                    int* yday) {
  int digits = 0;
  switch (letter) {
    case 'Y':
      if ((st.year = number_at(c, 1, 4, &digits, true)) < 0) return kUnreadable;
      return nullptr;
    case 'y':
      if ((st.year = number_at(c, 2, 2, &digits, true)) < 0) return kUnreadable;
      st.year = full_year(st.year, 2);
      return nullptr;
    case 'm':
      return (st.month = number_at(c, 1, 2, nullptr, true)) < 0 ? kUnreadable : nullptr;
    case 'e':
      blanks(c);
      [[fallthrough]];
    case 'd':
      return (st.day = number_at(c, 1, 2, nullptr, true)) < 0 ? kUnreadable : nullptr;
    case 'j':
      return (*yday = number_at(c, 1, 3, nullptr, true)) < 1 || *yday > 366 ? kUnreadable : nullptr;
    case 'k':
    case 'l':
      blanks(c);
      [[fallthrough]];
    case 'H':
    case 'I':
    case 'M':
    case 'S':
      return convert_clock(letter, c, st, twelve);
    case 'f':
      // Digits of a fraction of a second, the point before them written
      // in the format.
      c.i--;
      if (c.peek() != '.' || !read_fraction(c, &st.frac)) {
        c.i++;
        return kUnreadable;
      }
      return nullptr;
    case 'p': {
      const char a = lower(c.peek()), m = lower(c.peek(1));
      if (!((a == 'a' || a == 'p') && m == 'm')) return kUnreadable;
      *pm = a == 'p';
      c.i += 2;
      return nullptr;
    }
    case 'b':
    case 'h':
    case 'B':
      return (st.month = month_at(c)) == 0 ? kUnreadable : nullptr;
    case 'a':
    case 'A':
      return day_name_at(c) ? nullptr : kUnreadable;
    case 'z': {
      const char* error = nullptr;
      if (!read_offset(c, &st.east, &error)) return kBadOffset;
      st.has_zone = true;
      return error;
    }
    case 'Z': {
      std::size_t len = 0;
      while (alpha(c.peek(len))) len++;
      if (len == 0) return kUnreadable;
      st.has_zone = named_zone(c.s + c.i, len, &st.east);
      c.i += len;
      return nullptr;
    }
    case 's':
      return convert_epoch(c, epoch);
    default:
      return kUnreadable;
  }
}

const char* expand(char letter) {
  switch (letter) {
    case 'T': return "%H:%M:%S";
    case 'D': return "%m/%d/%y";
    case 'F': return "%Y-%m-%d";
    case 'R': return "%H:%M";
    default: return nullptr;
  }
}

const char* follow_format(const char* f, Cursor& c, Stamp& st, bool* pm, bool* twelve,
                          double* epoch, int* yday) {
  for (; *f; f++) {
    if (*f == ' ' || *f == '\t' || (f[0] == '%' && (f[1] == 'n' || f[1] == 't'))) {
      if (*f == '%') f++;
      blanks(c);
      continue;
    }
    if (*f != '%') {
      if (lower(c.peek()) != lower(*f)) return kUnreadable;
      c.i++;
      continue;
    }
    f++;
    if (*f == '%') {
      if (c.peek() != '%') return kUnreadable;
      c.i++;
      continue;
    }
    if (const char* sub = expand(*f)) {
      if (const char* e = follow_format(sub, c, st, pm, twelve, epoch, yday)) return e;
      continue;
    }
    st.fraction_apart = f[0] == 'S' && f[1] == '.' && f[2] == '%' && f[3] == 'f';
    if (const char* e = convert(*f, c, st, pm, twelve, epoch, yday)) return e;
  }
  return nullptr;
}

TimeField by_format(const char* s, std::size_t n, const char* format, LocalZone* zone) {
  Cursor c{s, n};
  Stamp st;
  st.year = 1970;
  st.month = 1;
  st.day = 1;
  bool pm = false, twelve = false;
  double epoch = NAN;
  int yday = 0;
  if (const char* e = follow_format(format, c, st, &pm, &twelve, &epoch, &yday)) return bad(e);
  if (!std::isnan(epoch)) return {TimeForm::kTime, false, epoch, c.i, nullptr};
  std::int64_t hour = st.secs / 3600;
  if (twelve) {
    if (hour < 1 || hour > 12) return bad(kBadHour);
    hour = (hour == 12 ? 0 : hour) + (pm ? 12 : 0);
  } else if (pm && hour < 12) {
    hour += 12;
  }
  if (hour > 23) return bad(kBadHour);
  st.secs = hour * 3600 + st.secs % 3600;
  if (yday > 0) {
    if (yday > (is_leap_year(st.year) ? 366 : 365)) return bad(kBadDay);
    const std::int64_t days = days_from_civil(st.year, 1, 1) + yday - 1;
    std::int64_t y;
    civil_from_days(days, &y, &st.month, &st.day);
  }
  return made(c, st, zone);
}

}  // namespace

TimeField scan_time(const char* s, std::size_t n, LocalZone* zone, const TimeStyle* style) {
  return scan(s, n, zone, style);
}

TimeField parse_time_field(const char* s, std::size_t n, LocalZone* zone, const TimeStyle* style) {
  // One result, built where the caller receives it.
  TimeField f = scan(s, n, zone, style);
  if (f.form == TimeForm::kTime && f.length != n) f = bad(kUnreadable);
  return f;
}

DayMonth slash_order(const char* s, std::size_t n, bool* decided) {
  *decided = false;
  Cursor c{s, n};
  int d1 = 0;
  const int a = number_at(c, 1, 2, &d1);
  if (a < 0 || c.peek() != '/') return DayMonth::kMonthFirst;
  c.i++;
  const int b = number_at(c, 1, 2);
  if (b < 0 || c.peek() != '/') return DayMonth::kMonthFirst;
  if (a > 12 && b <= 12) {
    *decided = true;
    return DayMonth::kDayFirst;
  }
  if (b > 12 && a <= 12) {
    *decided = true;
    return DayMonth::kMonthFirst;
  }
  return DayMonth::kMonthFirst;
}

DayMonth locale_day_month() {
  // The user's locale, looked at without making it the program's (numbers
  // are read and written with a decimal point whatever it says).
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!loc) return DayMonth::kMonthFirst;
  const char* f = nl_langinfo_l(D_FMT, loc);
  DayMonth order = DayMonth::kMonthFirst;
  for (const char* p = f; p && *p; p++) {
    if (*p != '%') continue;
    const char l = p[1] == 'E' || p[1] == 'O' ? p[2] : p[1];
    if (l == 'd' || l == 'e') { order = DayMonth::kDayFirst; break; }
    if (l == 'm' || l == 'b' || l == 'D' || l == 'x') break;
    if (l == 'F') break;
  }
  freelocale(loc);
  return order;
}

bool check_time_format(const char* format, std::string* why) {
  static constexpr const char kKnown[] = "YymdejHkIlMSfpbhBaAzZsTDFRnt%";
  bool any = false;
  for (const char* p = format; *p; p++) {
    if (*p != '%') continue;
    const char l = p[1];
    bool known = false;
    for (const char* k = kKnown; *k; k++) known = known || *k == l;
    if (!known) {
      *why = l ? std::string("unknown conversion %") + l : "a lone % at the end";
      return false;
    }
    any = any || (l != 'n' && l != 't' && l != '%');
    p++;
  }
  if (!any) {
    *why = "no conversion in it (such as %d or %H)";
    return false;
  }
  return true;
}
