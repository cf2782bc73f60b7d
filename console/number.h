#pragma once

#include <stdint.h>

// Builds the field for the magnitude `value` at the start of `buf`, without a terminating NUL, and
// returns its length: `width`, or more if the text needs it. `base` is 2, 8, 10 or 16, and `buf`
// must hold the field. A flag is set when it is not zero.
extern "C" int32_t lp_FormatNumber(char* buf, uint32_t value, uint32_t base, int32_t is_negative,
                                   int32_t width, int32_t left_adjust, char pad_char,
                                   int32_t upper_case);
