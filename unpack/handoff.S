// startup jumps here, at the link address and with a stack; from here control goes to the kernel.
// The work in between is unpack_kernel, in unpack/main.cpp.
//
// The kernel gets a0-a3, s0-s7, fp, gp, k0, k1, ra and sp as they are now, and its own address in
// t9. C++ can't promise that of its last jump, nor that it leaves the stack reserve above sp alone,
// so this frame is written out. The calling convention looks after the registers not kept here.

#include "start/mips.h"

#define KEPT(n)     (ARGUMENT_SLOTS_SIZE + 4 * n)($sp)
#define FRAME_SIZE  (ARGUMENT_SLOTS_SIZE + 24)  // five words, and sp stays a multiple of 8

        .set    noreorder
        .text
        .globl  unpack_and_boot
        .type   unpack_and_boot, @function
unpack_and_boot:
        addiu   $sp, -FRAME_SIZE
        sw      $a0, KEPT(0)
        sw      $a1, KEPT(1)
        sw      $a2, KEPT(2)
        sw      $a3, KEPT(3)
        sw      $ra, KEPT(4)

        jal     unpack_kernel
         nop
        move    $t9, $v0

        lw      $a0, KEPT(0)
        lw      $a1, KEPT(1)
        lw      $a2, KEPT(2)
        lw      $a3, KEPT(3)
        lw      $ra, KEPT(4)
        jr      $t9
         addiu  $sp, FRAME_SIZE
        .size   unpack_and_boot, . - unpack_and_boot
