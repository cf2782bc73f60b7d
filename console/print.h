#pragma once

#include <stdarg.h>

extern "C" {

// A conversion is %[l][-][0][width][.precision] and a character, in just that order. b, c, d, D, o,
// O, s, u, U, x and X take one 32-bit argument; any other character is printed as itself. The 'l'
// and the precision change nothing. A field or a run of plain text over 256 bytes halts the loader.
void console_printf(const char* fmt, ...);
void lp_Print(const char* fmt, va_list args);
}
