// Cache maintenance and the halt, for which C++ has no words.
#pragma once

#include <stdint.h>

#include "start/mips.h"

// Lets instruction fetch see what was stored in the cache line at this address.
inline void publish_cache_line(uint32_t line) {
    asm volatile("cache %1, 0(%0)\n\tcache %2, 0(%0)"
                 :
                 : "r"(line), "i"(HIT_WRITEBACK_INV_D), "i"(HIT_INVALIDATE_I)
                 : "memory");
}

// In assembly, because a compiler may remove an endless loop that does nothing.
[[noreturn, gnu::always_inline]] inline void halt() {
    asm volatile(".set push\n\t.set noreorder\n1:\tb 1b\n\t nop\n\t.set pop" : : : "memory");
    __builtin_unreachable();
}
