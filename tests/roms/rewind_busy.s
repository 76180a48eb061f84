@ A busy game for rewind's ring: every frame DMA 3 copies 4 KB of a 64 KB
@ table of pseudo-random words into EWRAM and 4 KB onto the mode 3 screen,
@ each into a window that moves on by 4 KB a frame and from a place in the
@ table that moves on by 4 KB + 4 bytes, so that consecutive state images
@ differ by about 8 KB that no compressor can shrink. Then it halts until
@ the vertical blank. RESULTS[2] = interrupts so far, RESULTS[3] = frames.
    .include "cart.inc"
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    install_vblank_irq handler
    mov     r8, #0x04000000
    ldr     r1, =0x0403             @ DISPCNT: mode 3, BG2
    strh    r1, [r8]
    ldr     r7, =RESULTS
    mov     r5, #0                  @ frames
    mov     r6, #0                  @ byte offset into the table
frame:
    and     r1, r5, #63             @ EWRAM window: 64 windows of 4 KB
    ldr     r2, =0x02000000
    add     r2, r2, r1, lsl #12
    bl      copy
    mov     r1, r5
1:  cmp     r1, #18                 @ screen window: 18 windows of 4 KB (72 KB of the 75 KB screen)
    subhs   r1, r1, #18
    bhs     1b
    ldr     r2, =0x06000000
    add     r2, r2, r1, lsl #12
    bl      copy
    add     r5, r5, #1
    str     r5, [r7, #12]
    mov     r1, #0
    strb    r1, [r8, #0x301]        @ halt until the vertical blank
    b       frame

@ 1024 words from the table at r6 to r2; r6 moves on by 4 KB + 4, wrapping
@ inside the table's first 60 KB.
copy:
    adr     r0, table
    add     r0, r0, r6
    add     r3, r8, #0xD4
    ldr     r1, =(0x8400 << 16) | 1024  @ words, rising, start now
    stmia   r3, {r0, r2}
    str     r1, [r3, #8]
    ldr     r1, =4100
    add     r6, r6, r1
    ldr     r1, =61440
    cmp     r6, r1
    subhs   r6, r6, r1
    bx      lr

handler:
    count_interrupt_in 8
    .pool

    .align  2
table:
    .set    seed, 0x2545F491
    .rept   16384
    .set    seed, seed ^ ((seed << 13) & 0xFFFFFFFF)
    .set    seed, seed ^ (seed >> 17)
    .set    seed, seed ^ ((seed << 5) & 0xFFFFFFFF)
    .word   seed
    .endr
