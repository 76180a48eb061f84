@ The render-bound cartridge's interrupt handler (ARM, IWRAM): acknowledges
@ the interrupts, tells the BIOS wait about them, counts VBlanks in RESULT[2].
    .syntax unified
    .arm
    .section .iwram, "ax", %progbits
    .global renderIrqHandler
renderIrqHandler:
    ldr     r1, [r0, #0x200]
    and     r1, r1, r1, lsr #16
    add     r2, r0, #0x200
    strh    r1, [r2, #2]
    ldr     r2, =0x03007FF8
    ldrh    r3, [r2]
    orr     r3, r3, r1
    strh    r3, [r2]
    ldr     r2, =0x03000000
    ldr     r3, [r2, #8]
    add     r3, r3, #1
    str     r3, [r2, #8]
    bx      lr
    .pool
