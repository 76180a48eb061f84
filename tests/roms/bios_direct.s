@ Functions done directly by the dispatcher, called from running code:
@ Sqrt and ArcTan2 from ARM (number in bits 23..16), Sqrt from THUMB, Halt
@ until a VBlank interrupt, and SoftReset from THUMB, which restarts the
@ cartridge in ARM state (a marker in EWRAM tells the second start).
@ Results: 1 Sqrt(0x10000) ARM, 2 ArcTan2(0xFEDCBA98, 0x12345678), 3 Sqrt(1000000)
@ THUMB, 4 VCOUNT after Halt, 5 interrupts counted, then after SoftReset:
@ 6 CPSR, 7 sp, 8 the word at 0x03007FFC, 9 r5, 10 lr.
    .include "cart.inc"
    .syntax unified
    .section .text.start, "ax"
    .arm
    .global _start
    .equ MARKER, 0x50F7DEAD
_start:
    ldr     r0, =0x02000000
    ldr     r1, [r0]
    ldr     r2, =MARKER
    cmp     r1, r2
    beq     after_reset
    str     r2, [r0]
    ldr     r4, =RESULTS
    ldr     r0, =0x10000
    swi     0x080000
    str     r0, [r4, #4]
    ldr     r0, =0xFEDCBA98
    ldr     r1, =0x12345678
    swi     0x0A0000
    str     r0, [r4, #8]
    ldr     r0, =0x03007FFC
    adr     r1, handler
    str     r1, [r0]
    adr     r0, thumb_part + 1
    bx      r0

handler:
    ldr     r0, =0x04000200
    ldr     r1, [r0]
    and     r1, r1, r1, lsr #16
    strh    r1, [r0, #2]
    ldr     r0, =RESULTS
    ldr     r1, [r0, #20]
    add     r1, r1, #1
    str     r1, [r0, #20]
    bx      lr

after_reset:
    ldr     r4, =RESULTS
    mrs     r0, cpsr
    str     r0, [r4, #24]
    str     sp, [r4, #28]
    ldr     r0, =0x03007FFC
    ldr     r0, [r0]
    str     r0, [r4, #32]
    str     r5, [r4, #36]
    str     lr, [r4, #40]
    ldr     r1, =CART_DONE
    str     r1, [r4]
1:  b       1b
    .pool

    .thumb
    .align 2
thumb_part:
    ldr     r0, =1000000
    swi     8
    str     r0, [r4, #12]
    ldr     r0, =0x04000004
    movs    r1, #8
    strh    r1, [r0]                @ DISPSTAT: VBlank interrupt
    ldr     r0, =0x04000200
    movs    r1, #1
    strh    r1, [r0]                @ IE: VBlank
    strh    r1, [r0, #8]            @ IME
    swi     2                       @ Halt until the VBlank interrupt
    ldr     r0, =0x04000006
    ldrh    r0, [r0]
    str     r0, [r4, #16]
    ldr     r5, =0x5555
    swi     0                       @ SoftReset
2:  b       2b
    .pool
