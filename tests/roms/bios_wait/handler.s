@ The program's interrupt handler, called by the BIOS in ARM state:
@ acknowledges the pending enabled requests, adds them to the interrupt check
@ flags at 0x03007FF8 that IntrWait looks at, and counts VBlank (bit 0) and
@ VCount (bit 2) interrupts.
    .syntax unified
    .arm
    .section .text
    .global irqHandler
irqHandler:
    ldr     r0, =0x04000200
    ldr     r1, [r0]                @ IE | IF << 16
    and     r1, r1, r1, lsr #16
    strh    r1, [r0, #2]            @ acknowledge
    ldr     r0, =0x03007FF8
    ldrh    r2, [r0]
    orr     r2, r2, r1
    strh    r2, [r0]
    ldr     r0, =irqCounts
    tst     r1, #1
    ldrne   r2, [r0]
    addne   r2, r2, #1
    strne   r2, [r0]
    tst     r1, #4
    ldrne   r2, [r0, #4]
    addne   r2, r2, #1
    strne   r2, [r0, #4]
    bx      lr
    .pool
