// Formatted output. Needs a stack and the link address, and keeps nothing between calls.

#include "console/print.h"

#include "console/number.h"
#include "console/serial.h"
#include "start/cpu.h"

namespace {

constexpr int32_t max_length = 256;  // of a field, and of a run of plain text

struct Conversion {
    bool left_adjust;
    char pad_char;
    int32_t width;
};

// Inlined, or its frame would deepen the stack.
[[gnu::always_inline]] inline void halt_if_too_long(int32_t length) {
    static constexpr char message[] = "fatal error in lp_Print!";
    if (length > max_length) {
        console_write(message, sizeof message - 1);
        halt();
    }
}

bool skip(const char*& cursor, char wanted) {
    if (*cursor != wanted)
        return false;
    ++cursor;
    return true;
}

// Unsigned, because any number of digits is allowed and the value wraps.
uint32_t parse_decimal(const char*& cursor) {
    uint32_t value = 0;
    while (*cursor >= '0' && *cursor <= '9')
        value = value * 10 + (*cursor++ - '0');
    return value;
}

// Takes the cursor from just after the '%' to the conversion character.
Conversion parse_conversion(const char*& cursor) {
    Conversion conversion;
    skip(cursor, 'l');
    conversion.left_adjust = skip(cursor, '-');
    conversion.pad_char = skip(cursor, '0') ? '0' : ' ';
    conversion.width = static_cast<int32_t>(parse_decimal(cursor));
    if (skip(cursor, '.'))
        parse_decimal(cursor);
    return conversion;
}

// Zero for a conversion that is not a number.
uint32_t base_of(char letter) {
    switch (letter) {
    case 'b':
        return 2;
    case 'o':
    case 'O':
        return 8;
    case 'd':
    case 'D':
    case 'u':
    case 'U':
        return 10;
    case 'x':
    case 'X':
        return 16;
    default:
        return 0;
    }
}

int32_t format_number(char* field, Conversion conversion, char letter, uint32_t word) {
    halt_if_too_long(conversion.width);
    const bool is_negative = (letter == 'd' || letter == 'D') && static_cast<int32_t>(word) < 0;
    return lp_FormatNumber(field, is_negative ? 0 - word : word, base_of(letter), is_negative,
                           conversion.width, conversion.left_adjust, conversion.pad_char,
                           letter == 'X');
}

// Inlined, like halt_if_too_long.
[[gnu::always_inline]] inline int32_t format_text(char* field, Conversion conversion,
                                                  const char* text, int32_t text_length) {
    const int32_t length = conversion.width > text_length ? conversion.width : text_length;
    halt_if_too_long(length);
    const int32_t indent = conversion.left_adjust ? 0 : length - text_length;
    for (int32_t i = 0; i < length; ++i)
        field[i] = i >= indent && i < indent + text_length ? text[i - indent] : ' ';
    return length;
}

// The number of bytes before the first `stop` or the terminating NUL.
int32_t length_until(const char* text, char stop) {
    int32_t length = 0;
    while (text[length] != '\0' && text[length] != stop)
        ++length;
    return length;
}

}  // namespace

void lp_Print(const char* fmt, va_list args) {
    char field[max_length];
    for (;;) {
        const int32_t run_length = length_until(fmt, '%');
        halt_if_too_long(run_length);
        console_write(fmt, run_length);
        fmt += run_length;
        if (!skip(fmt, '%'))
            break;

        const Conversion conversion = parse_conversion(fmt);
        const char letter = *fmt;
        if (letter == '\0')
            continue;
        if (base_of(letter) != 0) {
            console_write(field, format_number(field, conversion, letter, va_arg(args, uint32_t)));
        } else if (letter == 'c') {
            const char character = va_arg(args, uint32_t);
            console_write(field, format_text(field, conversion, &character, 1));
        } else if (letter == 's') {
            const char* text = va_arg(args, const char*);
            console_write(field, format_text(field, conversion, text, length_until(text, '\0')));
        } else {
            console_write(fmt, 1);
        }
        ++fmt;
    }
    console_write("", 1);  // marks the end of the format; nothing reaches the wire
}

void console_printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    lp_Print(fmt, args);
    va_end(args);
}
