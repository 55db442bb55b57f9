#include "input/numparse.h"

#include "input/pow5.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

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

constexpr uint64_t kIntPow10[9] = {1,      10,      100,      1000,     10000,
                                   100000, 1000000, 10000000, 100000000};

uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;   // little-endian: the first character is the lowest byte
}

// Number of leading digit characters in the 8 bytes of v (0 to 8).
int digit_run(uint64_t v) {
  uint64_t t = v - 0x3030303030303030ULL;
  // A byte is a digit when its value minus '0' is 0..9: no borrow into the
  // high bit, and adding 0x76 does not reach it either.  Borrows and carries
  // only run from a non-digit upward, so the first non-digit is exact.
  uint64_t bad = (t | (t + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
  return bad ? __builtin_ctzll(bad) / 8 : 8;
}

// Value of the first n (1..8) digit characters of v.
uint64_t digits_value(uint64_t v, int n) {
  v -= 0x3030303030303030ULL;
  if (n < 8) v <<= 8 * (8 - n);   // the missing leading digits become zeros
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
  return v;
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

// A plain decimal (digits, point, digits, exponent; no sign) that the exact
// shortcut cannot take: std::from_chars rounds correctly like strtod does,
// without its locale and allocation.  The accepted text may end in an
// exponent letter (and sign) without digits, which from_chars leaves out
// and the formatted-input conversion ignores too.  Out-of-range results
// (overflow to infinity, underflow to zero) are strtod's to give.
double convert_decimal(const char* start, const char* digits, const char* end, bool neg) {
  double v;
  auto [ptr, ec] = std::from_chars(digits, end, v, std::chars_format::general);
  if (ec != std::errc() || ptr == digits) return convert_slow(start, end);
  return neg ? -v : v;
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
  // consumed even without exponent digits.  Only the accepted prefix is
  // worked out here; from_chars converts it.
  const char* digits = p;
  bool nonzero = false;
  while (is_digit(*p)) nonzero |= *p++ != '0';
  bool dot = *p == '.';
  if (dot) {
    ++p;
    while (is_digit(*p)) nonzero |= *p++ != '0';
  }
  if (p - digits == int(dot)) return 0;   // no digit at all

  if (lower(*p) == 'e') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    while (is_digit(*p)) ++p;
  }

  // Zero whatever its exponent, which may be too large for from_chars.
  *out = !nonzero ? (neg ? -0.0 : 0.0) : convert_decimal(start, digits, p, neg);
  if (end) *end = p;
  return 1;
}

namespace {

// The Eisel-Lemire conversion of w * 10^q (w not zero, exact) to the
// nearest double, ties to even, from a 128-bit approximation of 5^q.
// False when the result would be zero, infinite or out of the table; the
// caller then converts another way.  from_chars does the same, but only
// after scanning the digits again: on numbers written with 17 digits that
// costs the reader about a third more time, so the point lines keep this.
bool eisel_lemire(uint64_t w, int q, bool neg, double* out) {
  if (q < kPow5MinExp || q > kPow5MaxExp) return false;
  const int lz = __builtin_clzll(w);
  w <<= lz;
  const size_t index = 2 * size_t(q - kPow5MinExp);
  unsigned __int128 first = (unsigned __int128)w * kPow5[index];
  uint64_t high = uint64_t(first >> 64), low = uint64_t(first);
  // 52 bits of mantissa, one more, and two for rounding: when all the bits
  // below them are ones, the lower half of the power decides.
  constexpr uint64_t kPrecisionMask = ~uint64_t(0) >> 55;
  if ((high & kPrecisionMask) == kPrecisionMask) {
    unsigned __int128 second = (unsigned __int128)w * kPow5[index + 1];
    const uint64_t carry_in = uint64_t(second >> 64);
    low += carry_in;
    if (carry_in > low) ++high;
  }
  if (low == ~uint64_t(0) && (q < -27 || q > 55)) return false;
  const int upper = int(high >> 63);
  const int shift = upper + 64 - 52 - 3;
  uint64_t mantissa = high >> shift;
  int power2 = int(((152170 + 65536) * q) >> 16) + 63 + upper - lz + 1023;
  if (power2 <= 0) {
    if (-power2 + 1 >= 64) return false;
    mantissa >>= -power2 + 1;
    mantissa += mantissa & 1;
    mantissa >>= 1;
    // Rounding up may reach the smallest normal number.
    power2 = mantissa < (uint64_t(1) << 52) ? 0 : 1;
    if (mantissa == 0) return false;
  } else {
    // Exactly halfway between two doubles: ties go to even.
    if (low <= 1 && q >= -4 && q <= 23 && (mantissa & 3) == 1 &&
        (mantissa << shift) == high)
      mantissa &= ~uint64_t(1);
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (uint64_t(2) << 52)) {
      mantissa = uint64_t(1) << 52;
      ++power2;
    }
    mantissa &= ~(uint64_t(1) << 52);
    if (power2 >= 0x7FF) return false;
  }
  uint64_t bits = mantissa | (uint64_t(power2) << 52) | (uint64_t(neg) << 63);
  std::memcpy(out, &bits, 8);
  return true;
}

}  // namespace

const char* scan_lf_before_space(const char* s, const char* end, double* out) {
  // After an optional minus, digits with at most one point and an exponent
  // with digits: the forms whose text the formatted-input conversion reads
  // the same way.  Anything else (a plus sign, infinities and NaNs, hex, an
  // exponent letter without digits) is declined.
  const char* p = s;
  const bool neg = p < end && *p == '-';
  p += neg;
  const char* digits = p;
  while (p < end && *p == '0') ++p;
  uint64_t mant = 0;
  int sig = 0;
  // Eight digits at a time; beyond 19 the mantissa is not kept (the count
  // still sends the number to the long conversion).
  auto take_digits = [&] {
    for (;;) {
      const uint64_t w = load8(p);
      int n = digit_run(w);
      if (n > end - p) n = int(end - p);
      if (n == 0) return;
      if (sig + n <= 19) mant = mant * kIntPow10[n] + digits_value(w, n);
      sig += n;
      p += n;
      if (n < 8) return;
    }
  };
  take_digits();
  int frac = 0;
  bool dot = p < end && *p == '.';
  if (dot) {
    const char* frac_start = ++p;
    if (sig == 0)
      while (p < end && *p == '0') ++p;
    take_digits();
    frac = int(p - frac_start);
  }
  if (p - digits == int(dot)) return nullptr;   // no digit at all
  int exp10 = 0;
  if (p < end && (*p | 0x20) == 'e') {
    ++p;
    bool exp_neg = false;
    if (p < end && (*p == '+' || *p == '-')) exp_neg = *p++ == '-';
    if (!(p < end && is_digit(*p))) return nullptr;
    while (p < end && is_digit(*p)) {
      if (exp10 < 100000) exp10 = exp10 * 10 + (*p - '0');
      ++p;
    }
    if (exp_neg) exp10 = -exp10;
  }
  if (p < end && !num_is_space(*p) && *p != '\0') return nullptr;

  const int e10 = exp10 - frac;
  if (sig == 0) {
    *out = neg ? -0.0 : 0.0;
  } else if (sig <= 19 && mant <= (uint64_t(1) << 53) && e10 >= -22 && e10 <= 22) {
    double v = double(mant);
    v = e10 < 0 ? v / kPow10[-e10] : v * kPow10[e10];
    *out = neg ? -v : v;
  } else if (sig > 19 || !eisel_lemire(mant, e10, neg, out)) {
    // Long mantissas, and results that over- or underflow.
    double v;
    auto [ptr, ec] = std::from_chars(digits, p, v, std::chars_format::general);
    if (ec != std::errc() || ptr != p) return nullptr;
    *out = neg ? -v : v;
  }
  return p;
}

int scan_lf_lf(const char* s, double* x, double* y) {
  const char* rest;
  int r = scan_lf(s, x, &rest);
  if (r != 1) return r;
  // The blank in the format and the conversion both skip white space, and
  // running out of input after one value still counts that value.
  return scan_lf(rest, y, nullptr) == 1 ? 2 : 1;
}

