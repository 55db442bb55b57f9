// The number scanner must agree with the C library's "%lf" conversion in
// result code, consumed length and value, bit for bit.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "input/numparse.h"

namespace {

uint64_t bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Same value: NaNs compare by sign only (the library's own NaN has no payload
// we could rely on), everything else bit for bit, so -0 differs from 0.
bool same_value(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return bits(a) == bits(b);
}

void expect_like_sscanf(const std::string& text) {
  SCOPED_TRACE("input [" + text + "]");
  double want = -12345.0;
  int want_n = -1;
  int want_r = std::sscanf(text.c_str(), "%lf%n", &want, &want_n);
  double got = -12345.0;
  const char* end = nullptr;
  int got_r = scan_lf(text.c_str(), &got, &end);
  ASSERT_EQ(got_r, want_r);
  if (want_r == 1) {
    EXPECT_EQ(end - text.c_str(), want_n);
    EXPECT_TRUE(same_value(got, want)) << got << " vs " << want;
  }
  // The reader's shortcut for numbers that white space follows either
  // declines or agrees, and looks no further than the end it is given, so
  // that a line's number can end at its newline.
  std::string padded = text + std::string(32, '\0');
  const char* p = padded.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  double fast;
  const char* line_end = padded.c_str() + text.size();
  for (const char* stop : {line_end, line_end - (line_end > p ? 1 : 0)}) {
    std::string cut(padded.c_str(), size_t(stop - padded.c_str()));
    double cw = -12345.0;
    int cn = -1;
    const int cr = std::sscanf(cut.c_str(), "%lf%n", &cw, &cn);
    fast = -12345.0;
    if (const char* fast_end = scan_lf_before_space(p, stop, &fast)) {
      ASSERT_EQ(cr, 1) << "cut at " << stop - padded.c_str();
      EXPECT_EQ(fast_end - padded.c_str(), cn);
      EXPECT_TRUE(same_value(fast, cw)) << fast << " vs " << cw;
    }
  }
}

void expect_pair_like_sscanf(const std::string& text) {
  SCOPED_TRACE("input [" + text + "]");
  double wx = -1, wy = -1, gx = -1, gy = -1;
  int want = std::sscanf(text.c_str(), "%lf %lf", &wx, &wy);
  int got = scan_lf_lf(text.c_str(), &gx, &gy);
  ASSERT_EQ(got, want);
  if (want >= 1) {
    EXPECT_TRUE(same_value(gx, wx));
  }
  if (want == 2) {
    EXPECT_TRUE(same_value(gy, wy));
  }
}

}  // namespace

TEST(NumParse, TrickyInputsMatchTheLibrary) {
  const char* const cases[] = {
      // plain decimals and white space
      "0", "1", "-0", "+0", "007.5", "1.", ".5", "+.5", "-.5e-3", "  7 8", "\t\n\v\f\r3",
      "123456789", "0.1", "0.3", "1.7976931348623157e308", "2.2250738585072014e-308",
      "4.9e-324", "2.4703282292062327e-324", "1e22", "1e23", "9007199254740993",
      "9007199254740992", "9007199254740993e-22", "1234567890123456789", "12345678901234567890",
      "123456789012345678901234567890", "0.0000000000000000000000000000001e31",
      "3.14159265358979323846264338327950288", "1e400", "-1e400", "1e-400", "0e999999999999",
      "1e0005", "1e+05", "100000000000000000000000e-30",
      // the edges of the reader's eight-digit lanes
      "-0.0", "-0.00000000", "-.0", "00000000.5", "0000000000001.5", "12345678.", "-.12345678",
      "99999999.9999999", "9999999.99999999", ".00000001", "-99999999",
      // long mantissas, halfway cases and the edges of the range, which the
      // exact shortcut leaves to the correctly rounded conversion
      "0.12345678901234567", "-1234.5678901234567", "1.2345678901234567e-300",
      "12345678901234567890", "1.2345678901234567890e+300", "9.007199254740993e15",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126",
      "9007199254740993.0000000000000000000000000000000000001",
      "2.2250738585072011e-308", "2.2250738585072012e-308", "4.9406564584124654e-324",
      "2.4703282292062328e-324", "2.4703282292062327e-324", "1e-323", "-3e-320",
      "1.7976931348623158e308", "1.7976931348623159e308", "-1.8e308", "1e309", "0.1e-999",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000000001e-250",
      "00000000000000000000000000000000000000000001234567890123456789e-10", "1.e-5e",
      "123456789012345678e", "12345678901234567.8e+", "-98765432109876543210e-",
      // where the number stops
      "1e", "1E+", "1e-", "1e+x", "1e 5", "1ee", "1e+-3", "1e5.3", "1e5e5", "1.5e", "2.e",
      ".0e", "0.e+", "1..", "1.2.3", "1.5e3x", "100ergs", "1,2", "1_000", "1p3", "1Inf",
      "1nan", "0.x", "00x1",
      // nothing numeric
      "", " ", "\n", ".", "-", "+", "-.", ".e1", "e5", "-e", "+-1", "- 1", "x", "#",
      // hexadecimal
      "0x", "0X", "-0x", "+0x", "0xg", "-0xg", "0xp", "0xx", "0x-1", "0x .5", "0x.", "0X.",
      "-0x.", "0x.p1", "0x.8", "0x0", "0X1", "0x1.", "0x1.p", "0x1.g", "0x1..", "0x1.8.1",
      "0x1p", "0x1p+", "0x1P-", "0x1p+-", "0x1p+x", "0x1p5", "0x1.8p1", "0x1.8P",
      "0x1.8p1.5", "0x1e", "0x1e+5", "0xep1", "0xEp-1", "0x1g", "-0x1p3",
      "0x1.fffffffffffffp1023", "0x1p-1075", "0x1p99999999999", "0x123456789abcdef0123p0",
      // infinities and NaNs
      "inf", "INF", "inF", "-inf", "+inf", "infinity", "InFiNiTy", "-infinity", "infinityy",
      "INFINITYx", "INFx", "iNf(", "infi", "infix", "infin", "infinx", "infinit", "-infin",
      "in", "i", "nan", "NaN", "-nan", "+nan", "nan(", "nan()", "nan(abc)", "nan(abc",
      "nan(a b)", "NaN(_9)", "nanq", "nanx", "n", "na", "- inf",
  };
  for (const char* c : cases) expect_like_sscanf(c);
}

TEST(NumParse, PairsMatchTheLibrary) {
  const char* const cases[] = {
      "",         " ",     "x",       "1",        "1 ",          "1 x",     "1 2",
      "1\t\n2",   "1e+ 5", "1x2",     "1,2",      "nan(1) 2",    "inf inf", "infi 2",
      "0x 1",     "0x1p 3", "-.5 .5", "1 2 3",    "  -1e3   +4e-2\n", "1 -", "1 0x",
  };
  for (const char* c : cases) expect_pair_like_sscanf(c);
}

// Many random decimal texts, printed in every usual way, across the fast
// path's limits; any rounding slip shows up as a bit difference.
TEST(NumParse, RandomValuesRoundLikeTheLibrary) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<int> exp_dist(-30, 30);
  const char* const formats[] = {"%.17g", "%.15g", "%g", "%.3f", "%.20e", "%a", "%.0f"};
  char text[512];
  for (int i = 0; i < 20000; ++i) {
    double mant = std::ldexp(double(rng() >> 11), -53);
    double v = mant * std::pow(10.0, exp_dist(rng));
    if (rng() & 1) v = -v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Every format of the table takes one double.
    std::snprintf(text, sizeof text, formats[i % 7], v);
#pragma GCC diagnostic pop
    expect_like_sscanf(text);
    // Integers with up to 20 digits and exponents around the exact range.
    std::snprintf(text, sizeof text, "%llue%d",
                  static_cast<unsigned long long>(rng() >> (rng() % 64)), exp_dist(rng));
    expect_like_sscanf(text);
    if (HasFatalFailure()) return;
  }
}

// Numbers as numerical programs print them (17 or 20 significant digits)
// over the whole range of doubles, subnormals and overflow included.
TEST(NumParse, LongNumbersOverTheWholeRangeRoundLikeTheLibrary) {
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int> exp_dist(-1080, 1030);
  const char* const formats[] = {"%.17g", "%.20g", "%.16e", "%.25e", "%.19g"};
  char text[512];
  for (int i = 0; i < 30000; ++i) {
    double v = std::ldexp(double(rng() >> 11) + 1, exp_dist(rng) - 53);
    if (rng() & 1) v = -v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Every format of the table takes one double.
    std::snprintf(text, sizeof text, formats[i % 5], v);
#pragma GCC diagnostic pop
    expect_like_sscanf(text);
    // A digit changed at the end lands between neighbouring doubles.
    size_t n = std::strlen(text);
    size_t e = std::strcspn(text, "eE");
    size_t last = e > 0 ? e - 1 : n - 1;
    if (text[last] >= '0' && text[last] <= '9') {
      text[last] = char('0' + (text[last] - '0' + 5) % 10);
      expect_like_sscanf(text);
    }
    if (HasFatalFailure()) return;
  }
}

// Random strings over the characters that matter to the grammar.
TEST(NumParse, RandomTextMatchesTheLibrary) {
  std::mt19937 rng(777);
  const std::string alphabet = "0123456789.eEpPxX+-infatyINFATY() \t";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> len(0, 12);
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    for (int n = len(rng); n > 0; --n) s += alphabet[pick(rng)];
    expect_like_sscanf(s);
    if (i % 4 == 0) expect_pair_like_sscanf(s);
    if (HasFatalFailure()) return;
  }
}
