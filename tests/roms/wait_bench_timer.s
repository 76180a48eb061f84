@ Frame benchmark: a game paced by a timer. Timer 2 counts at 1/1024 of the
@ clock; every 274 ticks (about a frame) the work runs once, and in between
@ the program polls the count. RESULTS[2] = periods so far, RESULTS[3] = the
@ last work sum.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    ldr     r0, =RESULTS
    mov     r5, #0
    mov     r8, #0x04000000
    ldr     r4, =0x02000000
    add     r10, r8, #0x100
    mov     r1, #0x83               @ TM2CNT_H: on, prescaler 1024
    strh    r1, [r10, #0x0A]
    ldr     r9, =0xFFFF
    mov     r7, #0                  @ the count that ends the period
frame:
    mov     r2, #256
    mov     r3, r4
    mov     r6, #0
1:  ldr     r1, [r3]
    add     r1, r1, r5
    add     r6, r6, r1
    str     r1, [r3], #4
    subs    r2, r2, #1
    bne     1b
    str     r6, [r0, #12]
    add     r7, r7, #272
    add     r7, r7, #2
    and     r7, r7, r9
2:  ldrh    r1, [r10, #0x08]        @ TM2COUNT
    cmp     r1, r7
    bne     2b
    add     r5, r5, #1
    str     r5, [r0, #8]
    b       frame
    .pool
