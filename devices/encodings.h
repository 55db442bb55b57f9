// The 8-bit encodings the hardcopy formats' own fonts have, for the code
// points of a text.
#pragma once

// ISO 8859-1: the byte of c, or -1.
int latin1_byte(char32_t c);
// ISO 8859-1 with Windows-1252's extras in 0x80 to 0x9F (€, typographic
// quotes, dashes, the ellipsis ...), and the minus sign as a hyphen: the
// byte of c, or -1.
int cp1252_byte(char32_t c);
// The Symbol font's code of a Greek letter or a common mathematical sign,
// or -1.
int symbol_byte(char32_t c);
// The plain character of a superscript digit or minus ('0' .. '9', '-'),
// or 0.
char superscript_plain(char32_t c);
