@ A Div call inside the interrupt handler while the program waits in
@ VBlankIntrWait: the nested software interrupt reuses the supervisor's
@ SPSR and lr, so the wait's own return must come from what the BIOS saved.
@ Results: 1 quotient and 2 remainder of 100 / 7 worked out by the handler,
@ 3 the handler's calls, 4 CPSR after the wait, 5 sp after the wait minus
@ sp before it.
    .include "cart.inc"
    .syntax unified
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    install_vblank_irq handler
    ldr     r4, =RESULTS
    mov     r5, sp
    msr     cpsr_f, #0x60000000     @ Z and C
    swi     0x050000                @ VBlankIntrWait
    mrs     r0, cpsr
    str     r0, [r4, #16]
    sub     r0, sp, r5
    str     r0, [r4, #20]
    ldr     r1, =CART_DONE
    str     r1, [r4]
1:  b       1b

@ Called by the BIOS in interrupt mode; keeps r4 to r11.
handler:
    ldr     r0, =0x04000200
    ldr     r1, [r0]
    and     r1, r1, r1, lsr #16
    strh    r1, [r0, #2]            @ acknowledge
    ldr     r0, =0x03007FF8
    ldrh    r2, [r0]
    orr     r2, r2, r1
    strh    r2, [r0]                @ the interrupt check flags of the wait
    mov     r0, #100
    mov     r1, #7
    swi     0x060000                @ Div
    ldr     r2, =RESULTS
    str     r0, [r2, #4]
    str     r1, [r2, #8]
    ldr     r0, [r2, #12]
    add     r0, r0, #1
    str     r0, [r2, #12]
    bx      lr
    .pool
