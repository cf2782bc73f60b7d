// A number's field is built backwards, from the least significant digit, then turned round in
// place.

#include "console/number.h"

static void reverse(char* first, char* last) {
    for (; first < last; ++first, --last) {
        const char kept = *first;
        *first = *last;
        *last = kept;
    }
}

int32_t lp_FormatNumber(char* buf, uint32_t value, uint32_t base, int32_t is_negative,
                        int32_t width, int32_t left_adjust, char pad_char, int32_t upper_case) {
    const char ten = upper_case ? 'A' : 'a';
    int32_t length = 0;
    do {
        const uint32_t digit = value % base;
        buf[length++] = digit < 10 ? '0' + digit : ten + (digit - 10);
        value /= base;
    } while (value != 0);

    if (is_negative) {
        // Zeros go between the sign and the digits, spaces outside both.
        if (!left_adjust && pad_char == '0') {
            while (length + 1 < width)
                buf[length++] = '0';
        }
        buf[length++] = '-';
    }

    const int32_t text_length = length;
    while (length < width)
        buf[length++] = left_adjust ? ' ' : pad_char;

    reverse(buf, buf + (left_adjust ? text_length : length) - 1);
    return length;
}
