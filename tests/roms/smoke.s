@ The smallest cartridge: stores the done marker and a known word, then loops.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    ldr     r0, =RESULTS
    ldr     r1, =CART_DONE
    ldr     r2, =0x12345678
    str     r1, [r0]
    str     r2, [r0, #4]
1:  b       1b
    .pool
