#include "app/numparse.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_xdigit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Case-insensitive match of a lower-case word; stops at the first mismatch,
// so it never reads past a terminating NUL.
inline bool match_word(const char* p, const char* word) {
  for (; *word; ++p, ++word)
    if (lower(*p) != *word) return false;
  return true;
}

// Powers of ten that are exact in a double.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Converts the accepted prefix with strtod; the prefix is copied so that
// strtod sees exactly what the formatted-input conversion would hand it
// (it would otherwise read on, e.g. into a "nan(...)" payload).
double convert_slow(const char* begin, const char* end) {
  size_t n = size_t(end - begin);
  char small[128];
  if (n < sizeof small) {
    for (size_t i = 0; i < n; ++i) small[i] = begin[i];
    small[n] = '\0';
    return std::strtod(small, nullptr);
  }
  std::string copy(begin, n);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

namespace {

// Infinities, NaNs and hexadecimal numbers; p is past the sign.  Rare, so
// kept out of the decimal path.
[[gnu::noinline]] int scan_special(const char* start, const char* p, double* out,
                                   const char** end) {
  if (lower(*p) == 'n' || lower(*p) == 'i') {
    // "nan" is taken alone (a parenthesised payload is not consumed);
    // "inf" may go on to "infinity", but a partial "infin..." fails.
    if (match_word(p, "nan")) {
      p += 3;
    } else if (match_word(p, "inf")) {
      p += 3;
      if (lower(*p) == 'i') {
        if (!match_word(p, "inity")) return 0;
        p += 5;
      }
    } else {
      return 0;
    }
  } else {
    // Hexadecimal: digits, one point, digits; the binary exponent counts
    // only after a digit.  "0x" with nothing usable after it fails.
    p += 2;
    const char* body = p;
    bool any = false;
    while (is_xdigit(*p)) ++p, any = true;
    if (*p == '.') {
      ++p;
      while (is_xdigit(*p)) ++p, any = true;
    }
    if (p == body) return 0;
    if (any && lower(*p) == 'p') {
      ++p;
      if (*p == '+' || *p == '-') ++p;
      while (is_digit(*p)) ++p;
    }
  }
  *out = convert_slow(start, p);
  if (end) *end = p;
  return 1;
}

}  // namespace

int scan_lf(const char* s, double* out, const char** end) {
  const char* p = s;
  while (num_is_space(*p)) ++p;
  if (*p == '\0') return -1;

  const char* start = p;
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
    if (*p == '\0') return 0;
  }
  char c0 = lower(*p);
  if (c0 == 'n' || c0 == 'i' || (c0 == '0' && lower(p[1]) == 'x'))
    return scan_special(start, p, out, end);

  // Decimal: digits, one point, digits, then after a digit an exponent
  // letter with an optional sign and digits.  The letter and sign are
  // consumed even without exponent digits.  Up to 19 significant digits
  // are gathered for the fast path.
  const char* digits = p;
  while (*p == '0') ++p;
  const char* first_sig = p;
  uint64_t mant = 0;
  while (is_digit(*p)) mant = mant * 10 + uint64_t(*p++ - '0');
  int sig = int(p - first_sig);
  int frac = 0;
  bool dot = *p == '.';
  if (dot) {
    const char* frac_start = ++p;
    if (sig == 0)
      while (*p == '0') ++p;
    const char* frac_sig = p;
    while (is_digit(*p)) mant = mant * 10 + uint64_t(*p++ - '0');
    sig += int(p - frac_sig);
    frac = int(p - frac_start);
  }
  if (p - digits == int(dot)) return 0;   // no digit at all

  int exp10 = 0;
  if (lower(*p) == 'e') {
    ++p;
    bool exp_neg = false;
    if (*p == '+' || *p == '-') exp_neg = *p++ == '-';
    while (is_digit(*p)) {
      if (exp10 < 100000) exp10 = exp10 * 10 + (*p - '0');
      ++p;
    }
    if (exp_neg) exp10 = -exp10;
  }

  double v;
  int e10 = exp10 - frac;
  if (sig == 0) {
    v = neg ? -0.0 : 0.0;
  } else if (sig <= 19 && mant <= (uint64_t(1) << 53) && e10 >= -22 && e10 <= 22) {
    // Both operands are exact, so one IEEE operation rounds correctly.
    v = double(mant);
    if (e10 < 0)
      v /= kPow10[-e10];
    else
      v *= kPow10[e10];
    if (neg) v = -v;
  } else {
    v = convert_slow(start, p);
  }
  *out = v;
  if (end) *end = p;
  return 1;
}

int scan_lf_lf(const char* s, double* x, double* y) {
  const char* rest;
  int r = scan_lf(s, x, &rest);
  if (r != 1) return r;
  // The blank in the format and the conversion both skip white space, and
  // running out of input after one value still counts that value.
  return scan_lf(rest, y, nullptr) == 1 ? 2 : 1;
}

