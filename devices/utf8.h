// Texts as UTF-8: what cairo, Xft and window names take.
#pragma once
#include <string>

// The text as valid UTF-8: valid sequences are kept, and a byte that does
// not start one is read as Latin-1, as the core X fonts read it.
std::string as_utf8(const char* text);
