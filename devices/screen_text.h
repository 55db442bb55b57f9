// Screen text through Pango on Xft (anti-aliased, shaped, any script, each
// character from a font fontconfig finds for it), with the core X fonts as
// the fallback: when no font is found, or the "CoreFonts" setting asks for
// the core fonts.
#pragma once
#include <X11/Xlib.h>

// The character cell of a text style (TEXT_AXIS, TEXT_TITLE) in its font:
// the advance of "8" and the font's ascent plus descent.  False when
// the style's text is drawn with a core font.
bool xft_cell(int style, int* char_width, int* char_height);
// The width of the text's ink box, as xft_text draws it.
// False when the style's text is drawn with a core font.
bool xft_width(const char* text, int style, int* width);
// Draws the text (UTF-8; other bytes read as Latin-1) with its ink box
// placed by the justification, as the core fonts' text is.  False, having
// drawn nothing, when the style's text is drawn with a core font.
bool xft_text(Drawable where, int x, int y, const char* text, int just, int style);

// Loads fontconfig's configuration and font lists on a helper thread while
// the caller goes on with other work (the data are read meanwhile), when
// the fast paths are on and the process may use more than one processor;
// fonts_loaded() waits for it.  Nothing may use fontconfig (the screen's
// text, cairo's) in between.
void load_fonts_early();
void fonts_loaded();
