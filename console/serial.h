#pragma once

#include <stdint.h>

extern "C" {

// Sends bits 7..0 of `ch`, and returns once the UART has taken them.
void serial_put_char(int32_t ch);

// Sends `length` bytes, with a carriage return after every line feed. A lone NUL is dropped.
void console_write(const char* text, int32_t length);
}
