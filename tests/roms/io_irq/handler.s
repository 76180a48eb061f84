@ The interrupt handler that the BIOS calls (in ARM state): acknowledges the
@ enabled requests and hands them to the C routine irqService.
    .syntax unified
    .arm
    .section .text
    .global irqEntry
irqEntry:
    push    {lr}
    ldr     r0, =0x04000200
    ldrh    r1, [r0, #2]            @ IF
    ldrh    r2, [r0]                @ IE
    and     r1, r1, r2
    strh    r1, [r0, #2]            @ acknowledge
    mov     r0, r1
    ldr     r3, =irqService
    mov     lr, pc
    bx      r3
    pop     {lr}
    bx      lr
    .pool
