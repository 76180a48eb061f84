@ Frame benchmark, waiting as many games do: a little work per frame, then
@ ARM code polls VCOUNT until the vertical blank ends and until the next one
@ starts. RESULTS[2] = frames so far, RESULTS[3] = the last work sum.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    ldr     r0, =RESULTS
    mov     r5, #0
    mov     r8, #0x04000000
    ldr     r4, =0x02000000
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
2:  ldrh    r1, [r8, #6]            @ until the vertical blank has ended
    cmp     r1, #160
    bhs     2b
3:  ldrh    r1, [r8, #6]            @ until the next one starts
    cmp     r1, #160
    blo     3b
    add     r5, r5, #1
    str     r5, [r0, #8]
    b       frame
    .pool
