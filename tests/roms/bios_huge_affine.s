@ Calls ObjAffineSet with the largest count (r2 = 0x7FFFFFFF, stride 0, so
@ every entry lands on the same IWRAM words) again and again, counting the
@ calls that came back in result word 1 and the vertical blanks in result
@ word 2. Such a call must neither freeze the emulated clock nor ignore a
@ stop request.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    install_vblank_irq handler
1:  ldr     r0, =entry
    ldr     r1, =0x03002000
    ldr     r2, =0x7FFFFFFF
    mov     r3, #0
    swi     0x0F0000
    ldr     r0, =RESULTS
    ldr     r1, [r0, #4]
    add     r1, r1, #1
    str     r1, [r0, #4]
    b       1b

handler:
    count_interrupt_in 8
    .pool
entry:
    .hword  0x0100, 0x0100, 0x4000, 0
