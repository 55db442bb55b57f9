// Code points to the bytes of 8-bit font encodings.
#include "devices/encodings.h"

#include <cstring>

int latin1_byte(char32_t c) { return c < 0x100 ? static_cast<int>(c) : -1; }

int cp1252_byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return static_cast<int>(c);
  static const char32_t extras[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (c == 0) return -1;
  for (int i = 0; i < 32; i++)
    if (extras[i] == c) return 0x80 + i;
  if (c == 0x2212) return '-';
  return -1;
}

int symbol_byte(char32_t c) {
  // The Symbol font puts Greek on the Latin letters that sound alike.
  static const char upper[] = "ABGDEZHQIKLMNXOPR\0STUFCYW";
  static const char lower[] = "abgdezhqiklmnxoprVstufcyw";
  if (c >= 0x391 && c <= 0x3A9 && upper[c - 0x391]) return upper[c - 0x391];
  if (c >= 0x3B1 && c <= 0x3C9) return lower[c - 0x3B1];
  switch (c) {
    case 0x3D1: return 'J';    // theta symbol
    case 0x3D5: return 'j';    // phi symbol
    case 0x3D6: return 'v';    // pi symbol
    case 0x2126: return 'W';   // ohm
    case 0x2206: return 'D';   // increment
    case 0x2202: return 0xB6;  // partial differential
    case 0x2211: return 0xE5;  // sum
    case 0x220F: return 0xD5;  // product
    case 0x221A: return 0xD6;  // square root
    case 0x221E: return 0xA5;  // infinity
    case 0x222B: return 0xF2;  // integral
    case 0x2248: return 0xBB;  // almost equal
    case 0x2260: return 0xB9;  // not equal
    case 0x2261: return 0xBA;  // identical
    case 0x2264: return 0xA3;  // less or equal
    case 0x2265: return 0xB3;  // greater or equal
    case 0x2190: return 0xAC;  // arrows
    case 0x2191: return 0xAD;
    case 0x2192: return 0xAE;
    case 0x2193: return 0xAF;
    case 0x2194: return 0xAB;
    case 0x2207: return 0xD1;  // nabla
    case 0x2208: return 0xCE;  // element of
    case 0x2200: return 0x22;  // for all
    case 0x2203: return 0x24;  // there exists
    case 0x2022: return 0xB7;  // bullet
    default: return -1;
  }
}

char superscript_plain(char32_t c) {
  switch (c) {
    case 0x2070: return '0';
    case 0x00B9: return '1';
    case 0x00B2: return '2';
    case 0x00B3: return '3';
    case 0x207B: return '-';
    default: return c >= 0x2074 && c <= 0x2079 ? static_cast<char>('4' + (c - 0x2074)) : 0;
  }
}
