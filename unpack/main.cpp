// The boot, from the banner to the last message. Runs at the link address with a stack and with
// interrupts off, and has no library. unpack/handoff.S calls it and then enters the kernel.

#include "console/print.h"
#include "start/cpu.h"
#include "start/layout.h"
#include "unpack/header.h"
#include "unpack/lzma.h"

// Inlined, or its frame would deepen the stack.
[[noreturn, gnu::always_inline]] inline void halt_system() {
    console_printf("\nSystem halted!\n");
    halt();
}

static void publish_kernel(uint32_t start, uint32_t size) {
    const uint32_t last = (start + size - 1) & -CACHE_LINE_SIZE;
    for (uint32_t line = start & -CACHE_LINE_SIZE;; line += CACHE_LINE_SIZE) {
        publish_cache_line(line);
        if (line == last)
            return;
    }
}

// Returns the kernel's entry point, or halts.
extern "C" uint32_t unpack_kernel() {
    console_printf("\n\nQuendal kernel loader for AR7XXX/AR9XXX\n");
    console_printf("This image carries an LZMA-compressed kernel.\n");

    data_area.kernel_load_address = address_of(kernel_region);
    data_area.payload_cursor = payload_start;
    data_area.payload_remaining = address_of(payload_end) - address_of(payload_start);
    if (!read_payload_header()) {
        console_printf("Incorrect LZMA stream properties!\n");
        halt_system();
    }

    console_printf("Decompressing kernel... ");
    if (lzma_unpack() == Outcome::data_error) {
        console_printf("failed, ");
        console_printf("data error!\n");
        halt_system();
    }
    console_printf("done!\n");

    const uint32_t kernel = data_area.kernel_load_address;
    publish_kernel(kernel, data_area.unpacked_size);
    console_printf("Starting kernel at %08x...\n\n", kernel);
    return kernel;
}
