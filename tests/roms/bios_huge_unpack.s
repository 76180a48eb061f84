@ Calls RLUnCompWram on data that declares the largest size (16 MB, written
@ over and over into EWRAM) again and again, counting the calls that came
@ back in result word 1 and the vertical blanks in result word 2. The stream
@ runs on through the cartridge's mirrors; every flag decodes to something.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    install_vblank_irq handler
1:  ldr     r0, =packed
    ldr     r1, =0x02000000
    swi     0x140000
    ldr     r0, =RESULTS
    ldr     r1, [r0, #4]
    add     r1, r1, #1
    str     r1, [r0, #4]
    b       1b

handler:
    count_interrupt_in 8
    .pool
    .align  2
packed:
    .word   0xFFFFFF30              @ 16 MB of run-length data
    .rept   64
    .byte   0xFF, 0x5A              @ 130 bytes of 0x5A
    .endr
