// Takes the kernel's place when the build is given none. It borrows the loader's stack.

#include "console/print.h"
#include "start/cpu.h"

extern "C" [[gnu::section(".entry")]] void kernel_entry(uint32_t a0, uint32_t a1, uint32_t a2,
                                                        uint32_t a3) {
    console_printf("Stand-in kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
    halt();
}
