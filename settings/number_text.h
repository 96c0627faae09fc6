#pragma once
// Number readings of settings text that mean the same on every system: the readings of the GNU C library's
// strtol (base 0, 64-bit long) and strtod ("C" locale), done by the project's own code.
#include <cstdint>

// Reads an integer from the start of text: leading white space, an optional sign, then "0x"/"0X" and hexadecimal
// digits, a leading 0 and octal digits, or decimal digits. "0x" without a hexadecimal digit reads as 0. Values past
// the 64-bit range saturate. False, with *value unchanged, when no character forms a number.
bool readIntegerText(const char* text, int64_t* value);

// Reads a real number from the start of text: leading white space, an optional sign, then a decimal number with
// an optional exponent, "0x" and a hexadecimal number with an optional binary exponent, "inf"/"infinity", or
// "nan" with an optional "(payload)"; letters in any case. Overflow gives infinity, underflow zero.
// False, with *value unchanged, when no character forms a number.
bool readRealText(const char* text, double* value);
