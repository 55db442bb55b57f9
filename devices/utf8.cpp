// Texts as UTF-8.
#include "devices/utf8.h"

#include <cstddef>

// cairo and Xft take UTF-8 only (cairo fails the whole drawing on anything
// else).
std::string as_utf8(const char* text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    int len = 0;
    if (*s < 0x80) len = 1;
    else if (*s >= 0xC2 && *s <= 0xDF) len = 2;
    else if (*s >= 0xE0 && *s <= 0xEF) len = 3;
    else if (*s >= 0xF0 && *s <= 0xF4) len = 4;
    bool ok = len > 0;
    for (int i = 1; ok && i < len; i++) ok = (s[i] & 0xC0) == 0x80;
    if (ok && len == 3) {
      // No overlong forms and no surrogates.
      ok = !(s[0] == 0xE0 && s[1] < 0xA0) && !(s[0] == 0xED && s[1] >= 0xA0);
    } else if (ok && len == 4) {
      ok = !(s[0] == 0xF0 && s[1] < 0x90) && !(s[0] == 0xF4 && s[1] >= 0x90);
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(s), static_cast<std::size_t>(len));
      s += len;
    } else {
      out += static_cast<char>(0xC0 | (*s >> 6));
      out += static_cast<char>(0x80 | (*s & 0x3F));
      s++;
    }
  }
  return out;
}

