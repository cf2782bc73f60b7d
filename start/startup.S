// The image's first instruction. The boot loader enters here in kernel mode, with the caches
// initialised and the kernel's arguments in a0-a3. There is no stack, and the image may be anywhere
// in kseg0, so only relative branches are safe until the jump to unpack_and_boot.
//
// Changes t0-t3, ra and sp, and no other register. An indented instruction is in a delay slot.

#include "start/mips.h"

#define STATUS_MODE (STATUS_KSU | STATUS_ERL | STATUS_EXL | STATUS_IE)

        .set    noreorder
        .set    noat
        .section .entry, "ax"
        .globl  startup
        .type   startup, @function
startup:
        // Drop any watchpoint or software interrupt that the boot loader left armed.
        mtc0    $zero, CP0_WATCHLO
        mtc0    $zero, CP0_WATCHHI
        mtc0    $zero, CP0_CAUSE

        // Plain kernel mode with interrupts off: nothing here could handle one.
        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_CU0 | STATUS_MODE
        or      $t0, $t1
        xori    $t0, STATUS_MODE
        mtc0    $t0, CP0_STATUS
        ehb

        // Make kseg0 cacheable before any bulk of data moves through it.
        mfc0    $t0, CP0_CONFIG
        li      $t1, ~CONFIG_K0
        and     $t0, $t1
        ori     $t0, CONFIG_K0_WRITE_BACK
        mtc0    $t0, CP0_CONFIG
        nop

        // Restart the timer; writing Compare also withdraws its pending interrupt.
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        // t0 = how far the image runs from its link address. If it is there already, it stays.
        la      $t0, .Lanchor
        bal     .Lanchor
         nop
.Lanchor:
        subu    $t0, $ra, $t0
        la      $t2, data_area_start
        beqz    $t0, .Lclear_data_area
         nop

        // Move out of the way of the kernel, which is unpacked over the place we were loaded at.
        la      $t1, image_start
        addu    $t0, $t1
1:      lw      $t3, 0($t0)
        sw      $t3, 0($t1)
        addiu   $t1, 4
        slt     $t3, $t1, $t2
        bnez    $t3, 1b
         addiu  $t0, 4

        // The copy sits in the data cache, where instruction fetch can't see it. The linker script
        // puts both ends of it on a line boundary.
        la      $t1, image_start
        beq     $t1, $t2, 2f
         nop
1:      cache   HIT_WRITEBACK_INV_D, 0($t1)
        cache   HIT_INVALIDATE_I, 0($t1)
        addiu   $t1, CACHE_LINE_SIZE
        bne     $t1, $t2, 1b
         nop
2:      sync

        // The data area is not part of the image: it holds whatever the RAM held.
.Lclear_data_area:
        la      $t1, data_area_end
1:      beq     $t2, $t1, 2f
         nop
        sw      $zero, 0($t2)
        b       1b
         addiu  $t2, 4

        // With a stack, the copy at the link address can take over for good.
2:      la      $sp, initial_stack_pointer
        la      $t0, unpack_and_boot
        jr      $t0
         nop
        .size   startup, . - startup
