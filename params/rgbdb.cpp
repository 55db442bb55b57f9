// Colour specifications without an X server, with exactly the rules of Xlib
// (XParseColor) and of the server's colour-name lookup, so that a colour
// comes out as it does on the screen: "#ccc" is 0xc000 in each component.
#include "params/rgbdb.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

struct Rgb8 {
  unsigned char r, g, b;
};

std::string db_path = RGB_DATABASE;
bool db_loaded = false;
std::unordered_map<std::string, Rgb8> db;

std::string lowered(const char* s, std::size_t n) {
  std::string out(s, n);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One line of the database: three decimal components, then the name (which
// may hold spaces) up to the end of the line.  "!" starts a comment line.
void load_line(const char* line) {
  if (line[0] == '!') return;
  int r, g, b, used = 0;
  if (std::sscanf(line, "%d %d %d %n", &r, &g, &b, &used) != 3 || used == 0) return;
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return;
  const char* name = line + used;
  std::size_t n = std::strcspn(name, "\r\n");
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) n--;
  if (n == 0) return;
  // The first entry of a name wins, as in the server's table.
  db.emplace(lowered(name, n), Rgb8{static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                    static_cast<unsigned char>(b)});
}

void load_db() {
  if (db_loaded) return;
  db.clear();
  FILE* f = std::fopen(db_path.c_str(), "r");
  const int cause = errno;
  // Short of file descriptors the names are looked for again at the next
  // colour, which may find one free; the cause is told once, since every
  // named colour then fails to translate.
  static bool told = false;
  db_loaded = f || (cause != EMFILE && cause != ENFILE);
  if (!f && !told) {
    told = true;
    std::fprintf(stderr, "Cannot read the colour names in `%s': %s\n", db_path.c_str(),
                 std::strerror(cause));
  }
  if (f) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) load_line(line);
    std::fclose(f);
  }
  // The parameter table falls back to black: it must resolve even when the
  // database is missing.
  db.emplace("black", Rgb8{0, 0, 0});
  db.emplace("white", Rgb8{255, 255, 255});
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#" followed by 3, 6, 9 or 12 hex digits: each component is shifted, not
// scaled, into 16 bits (Xlib's old rule), so "#ccc" gives 0xc000.
bool parse_hash(const char* digits, unsigned short out[3]) {
  std::size_t n = std::strlen(digits);
  if (n != 3 && n != 6 && n != 9 && n != 12) return false;
  const std::size_t per = n / 3;
  for (int k = 0; k < 3; k++) {
    unsigned v = 0;
    for (std::size_t i = 0; i < per; i++) {
      int d = hex_digit(digits[k * per + i]);
      if (d < 0) return false;
      v = v << 4 | static_cast<unsigned>(d);
    }
    out[k] = static_cast<unsigned short>(v << (16 - 4 * per));
  }
  return true;
}

// "rgb:" then three components of 1 to 4 hex digits separated by "/" (what
// follows a "/" after the third is ignored, as Xlib ignores it): each
// is scaled to 16 bits (Xcms's rule), so "rgb:c/c/c" gives 0xcccc.
bool parse_rgb_prefix(const char* s, unsigned short out[3]) {
  for (int k = 0; k < 3; k++) {
    unsigned v = 0;
    int n = 0;
    while (*s != '/' && *s != '\0') {
      int d = hex_digit(*s++);
      if (d < 0 || ++n > 4) return false;
      v = v << 4 | static_cast<unsigned>(d);
    }
    if (n == 0) return false;
    if (n < 4) v = v * 0xFFFFu / ((1u << (n * 4)) - 1);
    out[k] = static_cast<unsigned short>(v);
    if (k < 2) {
      if (*s != '/') return false;
      s++;
    }
  }
  // Xlib reads no further than the third component.
  return true;
}

}  // namespace

void rgb_use_database(const char* path) {
  db_path = path;
  db_loaded = false;
}

bool rgb_parse(const char* spec, XColor* color) {
  if (spec == nullptr) return false;
  unsigned short c[3];
  bool ok;
  if (spec[0] == '#') {
    ok = parse_hash(spec + 1, c);
  } else if (strncasecmp(spec, "rgb:", 4) == 0) {
    ok = parse_rgb_prefix(spec + 4, c);
  } else {
    load_db();
    auto it = db.find(lowered(spec, std::strlen(spec)));
    ok = it != db.end();
    if (ok) {
      // The server's table holds 8-bit values and answers v * 0x101.
      c[0] = static_cast<unsigned short>(it->second.r * 0x101);
      c[1] = static_cast<unsigned short>(it->second.g * 0x101);
      c[2] = static_cast<unsigned short>(it->second.b * 0x101);
    }
  }
  if (!ok) return false;
  color->red = c[0];
  color->green = c[1];
  color->blue = c[2];
  color->flags = DoRed | DoGreen | DoBlue;
  color->pixel = static_cast<unsigned long>(c[0] >> 8) << 16 |
                 static_cast<unsigned long>(c[1] >> 8) << 8 | (c[2] >> 8);
  return true;
}
