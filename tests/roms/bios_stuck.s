@ A cartridge that never leaves BIOS code, with VBlank interrupts enabled and
@ a handler that counts them in the result word 1 but never sets the
@ interrupt check flags. The test puts the way to get stuck in result word 2
@ before it runs: 0, VBlankIntrWait waits for ever (halting in the BIOS);
@ 1, a jump to the BIOS's endless loop at 0x0004. Result word 0 becomes
@ CART_DONE only if the call came back.
    .include "cart.inc"
    .syntax unified
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    install_vblank_irq handler
    ldr     r0, =RESULTS
    ldr     r1, [r0, #8]
    cmp     r1, #0
    movne   r0, #4
    bxne    r0
    swi     0x050000
    ldr     r0, =RESULTS
    ldr     r1, =CART_DONE
    str     r1, [r0]
1:  b       1b

handler:
    count_interrupt_in 4
    .pool
