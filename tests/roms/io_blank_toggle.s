@ Sets and clears forced blank in a tight loop, in the visible lines and the
@ vertical blank alike, with a VBlank interrupt handler that counts the
@ frames in result word 1. Leaving forced blank restarts a line's drawing
@ period; the frames must still come at the usual rate.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    install_vblank_irq handler
    mov     r0, #0x04000000
    mov     r1, #0x80
    mov     r2, #0
1:  strh    r1, [r0]
    strh    r2, [r0]
    b       1b

handler:
    count_interrupt_in 4
    .pool
