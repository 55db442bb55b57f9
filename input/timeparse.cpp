// Time stamps read by hand: a fixed grammar of digits and separators; the
// calendar and the local time zone are core/calendar's.
#include "input/timeparse.h"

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

TimeField general_form(const char* s, std::size_t n, LocalZone* zone);

TIME_INLINE TimeField scan(const char* s, std::size_t n, LocalZone* zone) {
  int f[6];
  if (fixed_shape(s, n, f)) return full_form(s, n, f, zone);
  return general_form(s, n, zone);
}

// Every other form, by the cursor.
TimeField general_form(const char* s, std::size_t n, LocalZone* zone) {
  Cursor c{s, n};
  const bool dated = c.digit_at(0) && c.digit_at(1) && c.digit_at(2) && c.digit_at(3) &&
                     c.peek(4) == '-' && c.digit_at(5);
  if (!dated && !clock_ahead(c)) return {TimeForm::kNone, false, 0, 0, nullptr};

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

}  // namespace

TimeField scan_time(const char* s, std::size_t n, LocalZone* zone) { return scan(s, n, zone); }

TimeField parse_time_field(const char* s, std::size_t n, LocalZone* zone) {
  // One result, built where the caller receives it.
  TimeField f = scan(s, n, zone);
  if (f.form == TimeForm::kTime && f.length != n) f = bad(kUnreadable);
  return f;
}
