# Every setting of the build, with its default. To change one: make RAM_SIZE=0x4000000

# Where the boot loader puts loader.elf.
LOAD_ADDRESS ?= 0x80060000
# Where the loader moves itself. The kernel must end at or below it.
LINK_ADDRESS ?= 0x81800000
# Where the kernel is unpacked and entered.
KERNEL_ADDRESS ?= 0x80060000
# The physical address of the serial port.
UART_ADDRESS ?= 0x18020000

# In bytes.
STACK_SIZE ?= 0x2000
RAM_SIZE ?= 0x2000000

# How KERNEL=FILE is compressed. These suit MIPS code, where every instruction takes four bytes.
LZMA_LC ?= 1
LZMA_LP ?= 2
LZMA_PB ?= 2

CROSS_COMPILE ?= mips-linux-gnu-
O ?= build
