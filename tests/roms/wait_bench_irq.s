@ Frame benchmark: all the work in the interrupt handler of a late VCount
@ match (line 150); the main program spins on `b .` meanwhile.
@ RESULTS[2] = interrupts so far, RESULTS[3] = the last work sum.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    ldr     r0, =0x03007FFC
    adr     r1, handler
    str     r1, [r0]
    mov     r0, #0x04000000
    ldr     r1, =0x9620             @ DISPSTAT: VCount interrupt at line 150
    strh    r1, [r0, #4]
    add     r2, r0, #0x200
    mov     r1, #4
    strh    r1, [r2]                @ IE: VCount
    mov     r1, #1
    strh    r1, [r2, #8]            @ IME
    mov     r4, #0
spin:
    b       spin
handler:                            @ r0 = 0x04000000 from the BIOS
    add     r2, r0, #0x200
    mov     r1, #4
    strh    r1, [r2, #2]            @ acknowledge
    ldr     r12, =RESULTS
    ldr     r1, [r12, #8]
    add     r1, r1, #1
    str     r1, [r12, #8]
    ldr     r3, =0x02000000
    mov     r2, #256
    mov     r0, #0
1:  ldr     r12, [r3]
    add     r12, r12, r1
    add     r0, r0, r12
    str     r12, [r3], #4
    subs    r2, r2, #1
    bne     1b
    ldr     r12, =RESULTS
    str     r0, [r12, #12]
    bx      lr
    .pool
