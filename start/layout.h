// The memory map of start/loader.ld, as C++ sees it.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct DecoderState {
    uint32_t lc;  // literal context bits
    uint32_t lp;  // literal position bits
    uint32_t pb;  // position bits
    uint32_t* probs;
};

// The loader's only writable static data.
struct DataArea {
    uint32_t payload_remaining;
    const uint8_t* payload_cursor;
    DecoderState decoder_state;
    uint32_t unpacked_size;
    uint32_t kernel_load_address;
};
static_assert(offsetof(DataArea, decoder_state) == 8 && offsetof(DataArea, unpacked_size) == 24);

// Volatile, so that after a halt the words show exactly how far the boot came.
[[gnu::section(".bss.data_area")]] inline volatile DataArea data_area;

extern "C" {
extern const uint8_t payload_start[], payload_end[];
extern uint8_t kernel_region[];
extern uint32_t workspace_start[];
}

[[gnu::always_inline]] inline uintptr_t address_of(const void* place) {
    return reinterpret_cast<uintptr_t>(place);
}
