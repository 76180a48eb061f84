@ CPU benchmark, THUMB state: the ARM benchmark's mix in THUMB code.
@ RESULTS[1] = instructions per iteration, RESULTS[2] = iterations so far.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    adr     r0, start + 1
    bx      r0
    .thumb
    .align  2
start:
    ldr     r0, =RESULTS
    mov     r1, #17
    str     r1, [r0, #4]
    ldr     r4, =0x03001000
    mov     r5, #0
    mov     r1, #1
    mov     r2, #3
loop:
    add     r1, r2                  @ 1
    lsl     r3, r1, #3              @ 2
    eor     r2, r3                  @ 3
    ldr     r3, [r4, #0]            @ 4
    add     r3, r1                  @ 5
    str     r3, [r4, #4]            @ 6
    ldrb    r6, [r4, #5]            @ 7
    orr     r2, r6                  @ 8
    cmp     r1, r2                  @ 9
    bcc     1f                      @ 10 (taken or not, the same instruction count)
1:  bl      helper                  @ 11, 12 (two halves), 13, 14
    add     r5, #1                  @ 15
    str     r5, [r0, #8]            @ 16
    b       loop                    @ 17
helper:
    add     r3, #1
    bx      lr
    .pool
