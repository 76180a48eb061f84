@ Calls every BIOS service performed directly, each with a count just under
@ the free allowance of 65,536 units (CpuSet and CpuFastSet with the count
@ field 0x1FFFFF, of which they take 0xFFFF), one after the other, again and
@ again: no single call is long, but together they would hold the emulated
@ clock still for seconds a frame if each had an allowance of its own.
@ Counts the rounds in result word 1 and the vertical blanks in result word 2.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    install_vblank_irq handler
    @ The compressed data's header in IWRAM (65,280 bytes of 8-bit symbols); zeros follow.
    ldr     r0, =0x03001000
    ldr     r1, =0x00FF0028
    str     r1, [r0]
    @ The unpack record: 65,535 source bytes, 8 bits to 8 bits, no offset.
    ldr     r0, =0x03000800
    ldr     r1, =0x0808FFFF
    str     r1, [r0]
    mov     r1, #0
    str     r1, [r0, #4]
    @ One ObjAffineSet entry: scale 1.0, angle 0.
    ldr     r0, =0x03000900
    ldr     r1, =0x01000100
    str     r1, [r0]
    mov     r1, #0
    str     r1, [r0, #4]

round:
    ldr     r0, =0x02000000
    ldr     r1, =0x02020000
    ldr     r2, =0x001FFFFF
    swi     0x0B0000                @ CpuSet, 16-bit units
    ldr     r0, =0x02000000
    ldr     r1, =0x02010000
    ldr     r2, =0x041FFFFF
    swi     0x0B0000                @ CpuSet, 32-bit units
    ldr     r0, =0x02000000
    ldr     r1, =0x02010000
    ldr     r2, =0x001FFFFF
    swi     0x0C0000                @ CpuFastSet
    ldr     r0, =0x08000000
    ldr     r1, =0x02000000
    ldr     r2, =0x03000800
    swi     0x100000                @ BitUnPack
    @ LZ77, Huffman, RL, Diff8 (Wram and Vram), Diff16: the Vram ones to VRAM, the others to EWRAM.
    .irp number, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18
    ldr     r0, =0x03001000
    .if \number == 0x12 || \number == 0x15 || \number == 0x17
    ldr     r1, =0x06000000
    .else
    ldr     r1, =0x02000000
    .endif
    swi     \number << 16
    .endr
    ldr     r0, =0x08000000
    ldr     r1, =0x02000000
    ldr     r2, =0xFFFF
    swi     0x0E0000                @ BgAffineSet
    ldr     r0, =0x03000900
    ldr     r1, =0x03000A00
    ldr     r2, =0xFFFF
    mov     r3, #0
    swi     0x0F0000                @ ObjAffineSet, every entry on the same words
    ldr     r0, =0x12345678
    swi     0x080000                @ Sqrt
    ldr     r0, =0x4000
    ldr     r1, =0x2000
    swi     0x0A0000                @ ArcTan2
    ldr     r0, =0x03001000
    mov     r1, #60
    mov     r2, #0
    swi     0x1F0000                @ MidiKey2Freq
    mov     r0, #0x0C
    swi     0x010000                @ RegisterRamReset: palette and VRAM
    ldr     r0, =RESULTS
    ldr     r1, [r0, #4]
    add     r1, r1, #1
    str     r1, [r0, #4]
    b       round

handler:
    count_interrupt_in 8
    .pool
