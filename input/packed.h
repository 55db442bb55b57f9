// The packed shortcuts of the reader: the commonest point lines taken
// without the general classification, exactly as parse_line would take
// them.  Two plain decimals are converted from one 32-byte look at the line
// (SSE2), and consecutive lines of one shape are taken in a loop; other
// simple point lines go through the number scanners.  Inline, for the two
// inner loops that use them: the block reader's (lines.cpp) and the
// threads' of a round (rounds.cpp).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/numparse.h"

// One number of a point line: a correctly rounded conversion of a number
// that white space follows, and the full scanner for all other forms.
// line_end is the line's newline (or its end).
inline const char* line_number(const char* p, const char* line_end, double* v) {
  if (const char* e = scan_lf_before_space(p, line_end, v)) return e;
  const char* e;
  return scan_lf(p, v, &e) == 1 ? e : nullptr;
}

// Recognises a line of the common form "x y" followed by anything and its
// newline, with exactly the result parse_line would give; returns non-null
// when it took the line, null to leave it to the general path.  Every scan
// stops at the line's newline (or a NUL), and at most 8 bytes past it are
// read, which the callers keep readable.
inline const char* fast_point(const char* p, const char* line_end, double* x, double* y) {
  while (*p == ' ' || *p == '\t') ++p;
  char c = *p;
  if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) return nullptr;
  const char* e = line_number(p, line_end, x);
  // The first word must end where the number ends, at a blank or tab; the
  // second number is then read from the character after that one.
  if (!e || (*e != ' ' && *e != '\t')) return nullptr;
  p = e + 1;
  while (*p == ' ' || *p == '\t') ++p;
  c = *p;
  if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) return nullptr;
  // Text after the second number is ignored; no number runs past the
  // newline, so the line's end needs no check here.
  e = line_number(p, line_end, y);
  // Values that are not finite are counted and skipped by the general path.
  if (!e || !std::isfinite(*x) || !std::isfinite(*y)) return nullptr;
  return e;
}

#if defined(__SSE2__)
// Where the two numbers of a plain point line stand, and how to turn their
// digits into 8-digit lanes.  Consecutive lines of a data file almost
// always have the same shape, so it is worked out once and reused while
// the line's character classes stay the same.
struct LineShape {
  int len = -1;                    // characters before the newline
  uint32_t blank = 0, dot = 0, minus = 0;
  struct Num {
    int digits_at;                 // first digit
    int frac_at;                   // first fraction digit (or any byte)
    uint64_t int_mask;             // keeps the integer digits of a load
    uint64_t frac_mask;            // zero when the fraction is shifted out
    int frac_shift;                // bits the fraction moves up
    int lane_shift;                // bits that put zeros in front
  } num[2];
  __m128d scale;                   // 10 to the number of fraction digits
  __m128d sign;                    // sign bits
  // The line itself through line_class, and the bytes that must match it
  // (the line and its newline): a line matches exactly when it has the
  // same shape.
  __m128i pattern[2];
  uint32_t care;
};

// The shapes of the lines met lately, each in the slot its character classes
// choose.  Noisy data, whose numbers gain and lose digits from one line to
// the next, keeps coming back to a few dozen shapes; working one out again
// costs more than converting the line.
struct ShapeCache {
  static constexpr int kBits = 6;
  LineShape slot[1 << kBits];

  ShapeCache() {
    for (LineShape& s : slot) s.len = -1;   // matches no line
  }
  static uint32_t index(int len, uint32_t blank, uint32_t dot, uint32_t minus) {
    return ((blank ^ dot * 3 ^ minus * 5 ^ uint32_t(len)) * 0x9E3779B1u) >> (32 - kBits);
  }
};

// Every digit becomes 0, every other character a distinct nonzero byte:
// two lines of digits, blanks, points and minus signs give the same bytes
// here exactly where their character classes agree.
inline __m128i line_class(__m128i v) {
  return _mm_subs_epu8(_mm_xor_si128(v, _mm_set1_epi8('0')), _mm_set1_epi8(9));
}

// Works out the shape of a line whose characters are all digits, blanks,
// points and minus signs; false when the line is not two plain decimals
// (at most 8 digits each, a leading minus only, one point at most) followed
// by blanks or further tokens.
inline bool derive_shape(LineShape& sh, int len, uint32_t blank, uint32_t dot,
                         uint32_t minus) {
  const uint64_t stop = uint64_t(blank) | (uint64_t(1) << len);   // ends of tokens
  const int s1 = __builtin_ctzll(~uint64_t(blank));
  if (s1 >= len) return false;
  const int e1 = __builtin_ctzll(stop >> s1) + s1;
  if (e1 >= len) return false;   // one number only
  const int s2 = __builtin_ctzll(~(uint64_t(blank) >> e1)) + e1;
  if (s2 >= len) return false;
  const int e2 = __builtin_ctzll(stop >> s2) + s2;
  const int starts[2] = {s1, s2}, ends[2] = {e1, e2};
  double scale[2];
  uint64_t sign[2];
  for (int k = 0; k < 2; k++) {
    const int st = starts[k], e = ends[k];
    const uint32_t span = ((uint32_t(1) << e) - 1) & ~((uint32_t(1) << st) - 1);
    const bool neg = (minus >> st) & 1;
    if (minus & span & ~(uint32_t(1) << st)) return false;   // a minus inside
    const uint32_t dots = dot & span;
    if (dots & (dots - 1)) return false;                      // two points
    const int ds = st + neg;
    const int d = dots ? __builtin_ctz(dots) : e;
    const int n_int = d - ds;
    const int n_frac = dots ? e - d - 1 : 0;
    const int total = n_int + n_frac;
    if (total == 0 || total > 8) return false;
    LineShape::Num& n = sh.num[k];
    n.digits_at = ds;
    n.frac_at = dots ? d + 1 : ds;
    n.int_mask = n_int ? ~uint64_t(0) >> (64 - 8 * n_int) : 0;
    n.frac_mask = n_int < 8 ? ~uint64_t(0) : 0;
    n.frac_shift = n_int < 8 ? 8 * n_int : 0;
    n.lane_shift = 8 * (8 - total);
    // All eight digits may be fraction digits.
    static constexpr double kPow10[9] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    scale[k] = kPow10[n_frac];
    sign[k] = uint64_t(neg) << 63;
  }
  sh.len = len;
  sh.blank = blank;
  sh.dot = dot;
  sh.minus = minus;
  sh.scale = _mm_set_pd(scale[1], scale[0]);
  sh.sign = _mm_castsi128_pd(_mm_set_epi64x(int64_t(sign[1]), int64_t(sign[0])));
  return true;
}

// The two numbers of a line of the shape sh at p, exactly.
inline void convert_shape(const char* p, const LineShape& sh, double* x, double* y) {
  // Each number's digits side by side in one word, most significant digit
  // in the lowest byte, zeros in front.
  uint64_t lane[2];
  for (int k = 0; k < 2; k++) {
    const LineShape::Num& n = sh.num[k];
    uint64_t w, f;
    std::memcpy(&w, p + n.digits_at, 8);
    std::memcpy(&f, p + n.frac_at, 8);
    uint64_t joined = ((w & n.int_mask) | ((f & n.frac_mask) << n.frac_shift)) -
                      0x3030303030303030ULL;
    lane[k] = joined << n.lane_shift;
  }

  // Both lanes at once: digit pairs, then groups of four, then eight.
  const __m128i v = _mm_set_epi64x(int64_t(lane[1]), int64_t(lane[0]));
  const __m128i zero = _mm_setzero_si128();
  const __m128i w10 = _mm_set1_epi32((1 << 16) | 10);
  const __m128i w100 = _mm_set1_epi32((1 << 16) | 100);
  const __m128i w10000 = _mm_set1_epi32((1 << 16) | 10000);
  __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w10),
                                  _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w10));
  __m128i quads = _mm_madd_epi16(pairs, w100);
  quads = _mm_packs_epi32(quads, quads);
  const __m128i mant = _mm_madd_epi16(quads, w10000);   // x, y as int32
  // Exact integers over exact powers of ten: one correctly rounded division.
  __m128d val = _mm_xor_pd(_mm_div_pd(_mm_cvtepi32_pd(mant), sh.scale), sh.sign);
  _mm_storel_pd(x, val);
  _mm_storeh_pd(y, val);
}

// The commonest line of all, two plain decimals such as "12.5 -0.25" with
// nothing else but blanks, taken from one 32-byte look at the line: all
// character classes at once, and both numbers converted together.  Any
// other line (tabs, exponents, signs other than a leading minus, more than
// 8 digits in a number, a line of 32 characters or more) is declined and
// goes to the scanners below, which decide it exactly like parse_line.  On
// success returns the line's shape (the next line starts len + 1 bytes on),
// kept in the cache.  Needs 32 readable bytes.
inline const LineShape* simd_point(const char* p, ShapeCache& cache, double* x, double* y) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  auto mask = [&](__m128i ch) -> uint32_t {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, ch))) |
           (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, ch))) << 16);
  };
  const uint32_t nl = mask(_mm_set1_epi8('\n'));
  if (!nl) return nullptr;
  const int len = __builtin_ctz(nl);
  const uint32_t line = (uint32_t(1) << len) - 1;   // bytes before the newline
  const __m128i zero_ch = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  auto digits = [&](__m128i v) -> uint32_t {
    __m128i t = _mm_sub_epi8(v, zero_ch);
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(t, nine), nine)));
  };
  const uint32_t dig = (digits(a) | (digits(b) << 16)) & line;
  const uint32_t blank = mask(_mm_set1_epi8(' ')) & line;
  const uint32_t dot = mask(_mm_set1_epi8('.')) & line;
  const uint32_t minus = mask(_mm_set1_epi8('-')) & line;
  if ((dig | blank | dot | minus) != line) return nullptr;
  LineShape& sh = cache.slot[ShapeCache::index(len, blank, dot, minus)];
  if (len != sh.len || blank != sh.blank || dot != sh.dot || minus != sh.minus) {
    if (!derive_shape(sh, len, blank, dot, minus)) {
      sh.len = -1;
      return nullptr;
    }
    sh.pattern[0] = line_class(a);
    sh.pattern[1] = line_class(b);
    sh.care = uint32_t((uint64_t(2) << len) - 1);
  }
  convert_shape(p, sh, x, y);
  return &sh;
}

// The lines at p that have the shape sh, one after another, stored at
// xs and ys from *count on while it is below limit; consecutive lines of a
// data file mostly share their shape.  Each line is known to end where the
// shape says before it is converted, so the next line's start never waits
// for its newline to be found.  A block's terminating NUL matches no shape,
// so no line runs past the data.  Returns where the first other line
// starts.  Needs 32 readable bytes at each line.
inline const char* take_shaped(const char* p, const LineShape& sh, double* xs, double* ys,
                               size_t* count, size_t limit) {
  size_t n = *count;
  const size_t step = size_t(sh.len) + 1;
  while (n < limit) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const uint32_t same =
        uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(line_class(a), sh.pattern[0]))) |
        (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(line_class(b), sh.pattern[1]))) << 16);
    if ((same & sh.care) != sh.care) break;
    convert_shape(p, sh, xs + n, ys + n);
    ++n;
    p += step;
  }
  *count = n;
  return p;
}
#else
struct ShapeCache {};
#endif

// The first newline at or after p and before end, or null.
inline const char* find_newline(const char* p, const char* end) {
  return static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
}
