// Polled output on the 16550, which is used just as the boot loader set it up.

#include "console/serial.h"

#include <stddef.h>

// Each register is the low byte of a word, and must be accessed as that word.
struct Uart {
    uint32_t transmit_holding;
    uint32_t unused[4];
    uint32_t line_status;
};
static_assert(offsetof(Uart, line_status) == 0x14);

enum LineStatus : uint32_t { transmit_holding_empty = 0x20 };

extern "C" volatile Uart uart;

static void wait_until_holding_register_empty() {
    while (!(uart.line_status & transmit_holding_empty)) {
    }
}

void serial_put_char(int32_t ch) {
    wait_until_holding_register_empty();
    uart.transmit_holding = ch;
    wait_until_holding_register_empty();
}

void console_write(const char* text, int32_t length) {
    if (length == 1 && text[0] == '\0')
        return;
    for (int32_t i = 0; i < length; ++i) {
        serial_put_char(static_cast<int8_t>(text[i]));
        if (text[i] == '\n')
            serial_put_char('\r');
    }
}
