@ Frame benchmark: the ARM VCOUNT wait in THUMB code. RESULTS[2] = frames
@ so far, RESULTS[3] = the last work sum.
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
    mov     r5, #0
    ldr     r7, =0x04000000
    ldr     r4, =0x02000000
frame:
    mov     r2, #255
    add     r2, #1
    mov     r3, r4
    mov     r6, #0
1:  ldr     r1, [r3]
    add     r1, r5
    add     r6, r1
    stmia   r3!, {r1}
    sub     r2, #1
    bne     1b
    str     r6, [r0, #12]
2:  ldrh    r1, [r7, #6]            @ until the vertical blank has ended
    cmp     r1, #160
    bcs     2b
3:  ldrh    r1, [r7, #6]            @ until the next one starts
    cmp     r1, #160
    bcc     3b
    add     r5, #1
    str     r5, [r0, #8]
    b       frame
    .pool
