/* The memory map. The settings (LINK_ADDRESS and the like) come from settings.mk. The limits that
   depend on the payload are judged by host/check_fit.cpp, which can quote the figures. */

#include "start/mips.h"

ENTRY(startup)

kernel_region = KERNEL_ADDRESS;
uart = KSEG1 + UART_ADDRESS;

SECTIONS
{
    /* The raw image. The assembler asks for 16-byte boundaries, which would only leave holes. */
    .text LINK_ADDRESS : SUBALIGN(4) {
        image_start = .;
        *(.entry)
        *(.text .text.*)
    }
    .messages . : SUBALIGN(4) {
        messages_start = .;
        *(.rodata .rodata.*)
        . = ALIGN(4);
    }
    .payload : {
        payload_start = .;
        *(.payload)
        payload_end = .;
    }

    /* Claimed by address alone. Starting on a cache line lets startup treat whole lines. */
    .data_area ALIGN(CACHE_LINE_SIZE) (NOLOAD) : {
        data_area_start = .;
        *(.bss.data_area)
        data_area_end = .;
    }
    stack_top = data_area_end + STACK_SIZE;
    initial_stack_pointer = stack_top - ARGUMENT_SLOTS_SIZE;
    workspace_start = stack_top;

    /* Must stay empty. */
    .writable : { INPUT_SECTION_FLAGS(SHF_WRITE) *(*) *(COMMON .scommon) }

    /DISCARD/ : { *(.MIPS.abiflags .reginfo .note.*) }
}

ASSERT(startup == image_start, "startup must be the first instruction of the image.")
ASSERT(data_area_end - data_area_start == 8 * 4, "The data area must hold exactly eight words.")
ASSERT(SIZEOF(.writable) == 0,
       "The loader has no room for writable static data: use a local variable.")

ASSERT(LOAD_ADDRESS >= KSEG0 && LOAD_ADDRESS < KSEG1 && LOAD_ADDRESS % 4 == 0,
       "LOAD_ADDRESS must be a multiple of 4 in kseg0.")
ASSERT(LINK_ADDRESS >= KSEG0 && LINK_ADDRESS < KSEG1 && LINK_ADDRESS % CACHE_LINE_SIZE == 0,
       "LINK_ADDRESS must be the start of a cache line in kseg0.")
/* The decoder takes the low four bits of an output address for those of the position. */
ASSERT(KERNEL_ADDRESS >= KSEG0 && KERNEL_ADDRESS % 16 == 0,
       "KERNEL_ADDRESS must be a multiple of 16 in kseg0.")
ASSERT(UART_ADDRESS < KSEG1 - KSEG0 && UART_ADDRESS % 4 == 0,
       "UART_ADDRESS must be a physical address that kseg1 reaches, and a multiple of 4.")
ASSERT(STACK_SIZE >= 512 && STACK_SIZE < KSEG1 - KSEG0 && STACK_SIZE % 8 == 0,
       "STACK_SIZE must be a multiple of 8, at least 512 and less than kseg0's 512 MiB.")
