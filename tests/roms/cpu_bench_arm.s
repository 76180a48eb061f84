@ CPU benchmark, ARM state: an endless loop of data processing, loads,
@ stores, a call and branches. RESULTS[1] = instructions per iteration,
@ RESULTS[2] = iterations so far.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    ldr     r0, =RESULTS
    mov     r1, #15
    str     r1, [r0, #4]
    ldr     r4, =0x03001000
    mov     r5, #0
    mov     r1, #1
    mov     r2, #3
loop:
    add     r1, r1, r2              @ 1
    eor     r2, r2, r1, lsl #3      @ 2
    ldr     r3, [r4]                @ 3
    add     r3, r3, r1, lsr #2      @ 4
    str     r3, [r4, #4]            @ 5
    ldrb    r6, [r4, #5]            @ 6
    orr     r2, r2, r6              @ 7
    cmp     r1, r2                  @ 8
    movhi   r1, r2                  @ 9
    bl      helper                  @ 10, 11, 12
    add     r5, r5, #1              @ 13
    str     r5, [r0, #8]            @ 14
    b       loop                    @ 15
helper:
    add     r3, r3, r3, lsl #1
    bx      lr
    .pool
