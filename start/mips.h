// What the loader needs to know of the processor. Macros, because the assembly files and the
// linker script read them too.
#pragma once

// The unmapped windows onto physical memory.
#define KSEG0 0x80000000  // cached
#define KSEG1 0xA0000000  // uncached

#define CP0_COUNT $9
#define CP0_COMPARE $11
#define CP0_STATUS $12
#define CP0_CAUSE $13
#define CP0_CONFIG $16
#define CP0_WATCHLO $18
#define CP0_WATCHHI $19

#define STATUS_IE 0x00000001
#define STATUS_EXL 0x00000002
#define STATUS_ERL 0x00000004
#define STATUS_KSU 0x00000018
#define STATUS_CU0 0x10000000

#define CONFIG_K0 0x7
#define CONFIG_K0_WRITE_BACK 0x3

#define CACHE_LINE_SIZE 32
#define HIT_INVALIDATE_I 0x10
#define HIT_WRITEBACK_INV_D 0x15

// In the o32 calling convention, a function may store a0-a3 in this many bytes above its frame.
#define ARGUMENT_SLOTS_SIZE 16
