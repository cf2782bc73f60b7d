// The boot loader's part in QEMU, run from the reset vector. The image is in RAM already.

#include "tests/linux/texts.h"

        .set    noreorder
        .text
        .globl  reset
reset:  li      $a0, 2          // argc; the kernel skips argv[0]
        la      $a1, argv
        move    $a2, $zero
        la      $t0, LOAD_ADDRESS
        jr      $t0
         move   $a3, $zero

argv:   .word   1f, 2f, 0
1:      .asciz  "linux"
2:      .asciz  COMMAND_LINE
