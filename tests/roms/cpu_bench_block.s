@ CPU benchmark: block transfers and multiplies in ARM state.
@ RESULTS[1] = instructions per iteration, RESULTS[2] = iterations so far.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    ldr     r0, =RESULTS
    mov     r1, #11
    str     r1, [r0, #4]
    ldr     r4, =0x03001000
    mov     r5, #0
    mov     r1, #5
    mov     r2, #7
    mov     r3, #9
loop:
    stmdb   sp!, {r1-r3, lr}        @ 1
    mul     r6, r1, r2              @ 2
    mla     r7, r6, r2, r1          @ 3
    umull   r8, r9, r6, r7          @ 4
    ldmia   sp!, {r1-r3, lr}        @ 5
    stmia   r4, {r1-r3, r6-r8}      @ 6
    ldmia   r4, {r1-r3}             @ 7
    add     r1, r1, r8              @ 8
    add     r5, r5, #1              @ 9
    str     r5, [r0, #8]            @ 10
    b       loop                    @ 11
    .pool
