@ Frame benchmark: a game loop that moves about 380,000 halfwords a frame by
@ DMA 3 between plain memories (ROM, EWRAM, IWRAM, VRAM, palette, OAM; words
@ and halfwords, rising, falling and fixed addresses), then halts until the
@ vertical blank. RESULTS[2] = interrupts so far,
@ RESULTS[3] = frames so far.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    ldr     r0, =0x03007FFC
    adr     r1, handler
    str     r1, [r0]
    mov     r0, #0x04000000
    mov     r1, #8
    strh    r1, [r0, #4]            @ DISPSTAT: VBlank interrupt
    add     r2, r0, #0x200
    mov     r1, #1
    strh    r1, [r2]                @ IE: VBlank
    strh    r1, [r2, #8]            @ IME
    ldr     r7, =RESULTS
    mov     r8, #0x04000000
    mov     r5, #0
frame:
    adr     r4, transfers
    add     r6, r4, #transfersEnd - transfers
1:  ldmia   r4!, {r1-r3}
    add     r0, r8, #0xD4
    stmia   r0, {r1-r3}             @ DMA3SAD, DMA3DAD, DMA3CNT: starts at once
    cmp     r4, r6
    bne     1b
    ldr     r1, =0x02000000         @ let the copies depend on the frame
    str     r5, [r1]
    add     r5, r5, #1
    str     r5, [r7, #12]
    mov     r1, #0
    strb    r1, [r8, #0x301]        @ halt until the vertical blank
    b       frame

    .equ HALVES, 0x8000             @ 16-bit units, rising addresses
    .equ WORDS, 0x8400
    .equ DEST_DOWN, 0x0020
    .equ SRC_DOWN, 0x0080
    .equ SRC_FIXED, 0x0100
    .align  2
transfers:
    .word   0x08000000, 0x06000000, (HALVES << 16) | 32000
    .word   0x02000000, 0x06010000, (HALVES << 16) | 32000       @ into the VRAM mirror
    .word   0x06000000, 0x02010000, (HALVES << 16) | 32000
    .word   0x03000100, 0x02020000, (HALVES << 16) | 16000
    .word   0x08000000, 0x02030000, (WORDS << 16) | 16000
    .word   0x0203FFFE, 0x0201FFFE, ((HALVES | SRC_DOWN | DEST_DOWN) << 16) | 32000
    .word   0x02010000, 0x0600FFFE, ((HALVES | DEST_DOWN) << 16) | 32000
    .word   0x08000100, 0x05000000, ((HALVES | SRC_FIXED) << 16) | 512
    .word   0x02000000, 0x07000000, (WORDS << 16) | 256
    .word   0x02000000, 0x02020000, (WORDS << 16) | 32000
    .word   0x06004000, 0x02004000, (WORDS << 16) | 16000
    .word   0x08000000, 0x03004000, (WORDS << 16) | 4000
    .word   0x02008000, 0x06008000, (HALVES << 16) | 32000
    .word   0x03000000, 0x03001000, (HALVES << 16) | 2048
    .word   0x08000000, 0x06014000, (HALVES << 16) | 32000      @ into the mirror again
transfersEnd:

handler:                            @ r0 = 0x04000000 from the BIOS
    add     r2, r0, #0x200
    mov     r1, #1
    strh    r1, [r2, #2]            @ acknowledge the vertical blank
    ldr     r2, =RESULTS
    ldr     r1, [r2, #8]
    add     r1, r1, #1
    str     r1, [r2, #8]
    bx      lr
    .pool
