#include "start/mips.h"

ENTRY(kernel_entry)

uart = KSEG1 + UART_ADDRESS;

SECTIONS
{
    .text KERNEL_ADDRESS : { *(.entry) *(.text .text.* .rodata .rodata.*) }
    /DISCARD/ : { *(*) }
}
