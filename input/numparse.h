// Number scanning with the exact behaviour of the C library's "%lf"
// conversion (glibc): same accepted prefix, same value, same result codes,
// but without the per-call cost of the formatted-input machinery.
#pragma once
#include <cstdint>
#include <cstring>

// Reads one double from s like sscanf(s, "%lf", out): skips leading white
// space, then takes the longest prefix the conversion would take.  Returns 1
// on success, 0 when the text does not start a number, -1 when only white
// space is left.  On success *out is set and, if end is not null, *end
// points just past the characters consumed.
int scan_lf(const char* s, double* out, const char** end);

// Like sscanf(s, "%lf %lf", x, y): returns the number of values stored, or
// -1 when s holds only white space.
int scan_lf_lf(const char* s, double* x, double* y);

// A number that white space (or the end of the text) follows, as the
// reader's point lines have them: when it returns non-null, *out and the
// returned end are exactly what scan_lf would give for s, which must start
// at the number (no leading white space).  Returns null, *out untouched or
// not, for anything else; the caller then asks scan_lf.  Looks at nothing
// at or past end, but reads 8 bytes at a time: 8 bytes past end must be
// readable.
const char* scan_lf_before_space(const char* s, const char* end, double* out);

// True for the characters isspace() accepts in the "C" locale.
inline bool num_is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The common case of scan_lf without loops over digits: an optional sign,
// at most 7 integer digits, an optional point with at most 7 more digits,
// no exponent.  Reads up to 8 bytes at a time, so at least 17 readable bytes
// must follow the number's start.  Returns the end of the number with *out
// set exactly as scan_lf would, or null (and *out untouched) for anything
// else, which scan_lf then handles.  Inline: it is the reader's inner loop.
inline const char* scan_plain_decimal(const char* p, double* out);

namespace numparse_detail {

inline std::uint64_t load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;   // little-endian: the first character is the lowest byte
}

// Number of leading digit characters in the 8 bytes of v (0 to 8).
inline int digit_run(std::uint64_t v) {
  std::uint64_t t = v - 0x3030303030303030ULL;
  // A byte is a digit when its value minus '0' is 0..9: no borrow into the
  // high bit, and adding 0x76 does not reach it either.  Borrows and carries
  // only run from a non-digit upward, so the first non-digit is exact.
  std::uint64_t bad = (t | (t + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
  return bad ? __builtin_ctzll(bad) / 8 : 8;
}

// Value of the first n (1..8) digit characters of v.
inline std::uint64_t digits_value(std::uint64_t v, int n) {
  v -= 0x3030303030303030ULL;
  if (n < 8) v <<= 8 * (8 - n);   // the missing leading digits become zeros
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
  return v;
}

inline constexpr std::uint64_t kIntPow10[8] = {1,      10,      100,     1000,
                                               10000,  100000,  1000000, 10000000};
inline constexpr double kPow10[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

}  // namespace numparse_detail

inline const char* scan_plain_decimal(const char* p, double* out) {
  using namespace numparse_detail;
  std::uint64_t sign = std::uint64_t(*p == '-') << 63;
  p += (*p == '-') | (*p == '+');
  std::uint64_t w = load8(p);
  int n_int = digit_run(w);
  if (n_int == 8) return nullptr;
  p += n_int;
  int n_frac = 0;
  std::uint64_t mant;
  if (*p == '.') {
    std::uint64_t f = load8(p + 1);
    n_frac = digit_run(f);
    if (n_frac == 8) return nullptr;
    p += 1 + n_frac;
    if (n_int + n_frac <= 8) {
      // Both digit groups side by side in one word: one conversion.
      std::uint64_t low = n_int ? w & (~0ULL >> (64 - 8 * n_int)) : 0;
      mant = n_int + n_frac ? digits_value(low | (f << (8 * n_int)), n_int + n_frac) : 0;
    } else {
      mant = digits_value(w, n_int) * kIntPow10[n_frac] + digits_value(f, n_frac);
    }
  } else {
    mant = n_int ? digits_value(w, n_int) : 0;
  }
  if (n_int + n_frac == 0) return nullptr;
  // An exponent, or the "x" of a hexadecimal prefix ("0x" alone is no
  // number at all), is left to the full scanner.
  char next = char(*p | 0x20);
  if (next == 'e' || next == 'x') return nullptr;
  // At most 14 digits: the mantissa is exact, and so is one division.
  double v = double(std::int64_t(mant)) / kPow10[n_frac];
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  bits |= sign;   // v is not negative, so this is the negation
  std::memcpy(out, &bits, 8);
  return p;
}
