// Buffered text output for the hardcopy devices.  A plot of a million points
// is tens of megabytes of coordinates, so integers are formatted with
// std::to_chars into a buffer of the device's own and written in large
// blocks; the bytes are those printf's "%d" would give.
#pragma once
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

struct TextOut {
  FILE* stream;
  std::size_t length;
  char data[1 << 16];
};

inline void text_flush(TextOut* out) {
  if (out->length) std::fwrite(out->data, 1, out->length, out->stream);
  out->length = 0;
}

// Room for at least n more bytes.
inline void text_room(TextOut* out, std::size_t n) {
  if (out->length + n > sizeof out->data) text_flush(out);
}

inline void text_bytes(TextOut* out, const char* s, std::size_t n) {
  if (n > sizeof out->data / 2) {
    // Too long to be worth copying: keep the order, write it directly.
    text_flush(out);
    std::fwrite(s, 1, n, out->stream);
    return;
  }
  text_room(out, n);
  std::memcpy(out->data + out->length, s, n);
  out->length += n;
}

inline void text_str(TextOut* out, const char* s) { text_bytes(out, s, std::strlen(s)); }

template <std::size_t N>
inline void text_lit(TextOut* out, const char (&s)[N]) {
  text_bytes(out, s, N - 1);
}

inline void text_char(TextOut* out, char c) {
  text_room(out, 1);
  out->data[out->length++] = c;
}

// The unchecked steps of a hot loop: the caller made room first with
// text_room and stores the end back with text_end.
inline char* text_at(TextOut* out) { return out->data + out->length; }
inline void text_end(TextOut* out, char* p) {
  out->length = static_cast<std::size_t>(p - out->data);
}
// "00" to "99".
inline constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Device coordinates are mostly short and positive: those take a few table
// lookups, the rest std::to_chars.
inline char* raw_int(char* p, long v) {
  if (v < 0 || v >= 100000) return std::to_chars(p, p + 24, v).ptr;
  const unsigned u = static_cast<unsigned>(v);
  if (u < 10) {
    *p = static_cast<char>('0' + u);
    return p + 1;
  }
  if (u < 100) {
    std::memcpy(p, kDigitPairs + 2 * u, 2);
    return p + 2;
  }
  if (u < 1000) {
    *p = static_cast<char>('0' + u / 100);
    std::memcpy(p + 1, kDigitPairs + 2 * (u % 100), 2);
    return p + 3;
  }
  if (u < 10000) {
    std::memcpy(p, kDigitPairs + 2 * (u / 100), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (u % 100), 2);
    return p + 4;
  }
  *p = static_cast<char>('0' + u / 10000);
  std::memcpy(p + 1, kDigitPairs + 2 * (u / 100 % 100), 2);
  std::memcpy(p + 3, kDigitPairs + 2 * (u % 100), 2);
  return p + 5;
}
template <std::size_t N>
inline char* raw_lit(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}
// One point of a path as the plotter and PostScript write it: the command
// (or indent), x, the separator, y and the rest of the line.
template <std::size_t N, std::size_t M>
inline char* raw_point(char* p, const char (&before)[N], long x, char separator, long y,
                       const char (&after)[M]) {
  p = raw_lit(p, before);
  p = raw_int(p, x);
  *p++ = separator;
  p = raw_int(p, y);
  return raw_lit(p, after);
}

inline void text_int(TextOut* out, long v) {
  text_room(out, 24);
  text_end(out, raw_int(text_at(out), v));
}

// printf's "%g" (which is also what "%lg" prints): 6 significant digits,
// trailing zeros dropped.
inline void text_g(TextOut* out, double v) {
  char s[64];
  int n = std::snprintf(s, sizeof s, "%g", v);
  text_bytes(out, s, static_cast<std::size_t>(n));
}

// printf's "%f": six decimals.
inline void text_f(TextOut* out, double v) {
  char s[400];
  int n = std::snprintf(s, sizeof s, "%f", v);
  if (n < 0) return;
  if (n >= static_cast<int>(sizeof s)) n = sizeof s - 1;
  text_bytes(out, s, static_cast<std::size_t>(n));
}

// The text of a long run in pieces: formatted on the crew's threads while
// this thread writes the pieces before, in order, so that the stream gets
// exactly the bytes that formatting them one after another would give.
// The slots are a device's own, kept from one run to the next.
struct TextPieces {
  struct Slot {
    std::unique_ptr<char[]> data;
    std::size_t length = 0;
  };
  std::unique_ptr<Slot[]> slots;
  std::size_t count = 0;         // slots
  std::size_t bound = 0;         // bytes of each
};

// Writes pieces [0, count) to out, after what it already holds.  format(k,
// p) writes the text of piece k from p, in at most bound bytes, and returns
// its end; it runs on any thread, for each piece once, and touches nothing
// but its own piece's bytes.  False, having written nothing, when no helper
// can work on it (one usable core): the caller then writes the run itself.
bool text_in_pieces(TextOut* out, TextPieces* pieces, std::size_t count, std::size_t bound,
                    const std::function<char*(std::size_t, char*)>& format);
