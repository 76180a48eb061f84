@ The demo's interrupt handler, in ARM code in IWRAM: the BIOS interrupt
@ vector calls it through the word at 0x03007FFC with r0 = 0x04000000 and
@ r0-r3, r12, lr saved. It acknowledges the interrupts, reports them to the
@ BIOS wait routines, and serves the four sources the demo uses:
@   VBlank   counts frames;
@   VCount   starts the ticker's scroll offset on the bottom text row;
@   timer 1  (one overflow every SAMPLES_PER_FRAME samples of timer 0) starts
@            the sound buffer that the main loop has mixed (its first half
@            on DMA 1 to FIFO A) and releases the other one for mixing;
@   timer 2  (every 16 samples) writes the next 16 of the buffer's second
@            half to FIFO B.
    .syntax unified
    .arm
    .section .iwram, "ax", %progbits
    .global demoIrqHandler
    .balign 4
demoIrqHandler:
    ldr     r1, [r0, #0x200]        @ IE in the low half, IF in the high half
    and     r2, r1, r1, lsr #16     @ pending and enabled
    add     r3, r0, #0x200
    strh    r2, [r3, #2]            @ IF: acknowledge
    ldr     r3, =0x03007FF8         @ the BIOS wait flags
    ldrh    r1, [r3]
    orr     r1, r1, r2
    strh    r1, [r3]
    ldr     r3, =0x03000000         @ status block

    tst     r2, #1                  @ VBlank
    ldrne   r1, [r3, #4]
    addne   r1, r1, #1
    strne   r1, [r3, #4]

    tst     r2, #4                  @ VCount: the ticker row scrolls
    beq     1f
    ldr     r1, =demoTickerHofs
    ldrh    r1, [r1]
    strh    r1, [r0, #0x10]         @ BG0HOFS
    ldr     r1, [r3, #36]
    add     r1, r1, #1
    str     r1, [r3, #36]
1:
    push    {r4}
    mov     r4, r2                  @ the pending interrupts
    tst     r4, #0x10               @ timer 1: next sound buffer
    beq     2f
    ldr     r12, =demoSound
    mov     r1, #0
    strh    r1, [r0, #0xC6]         @ DMA1CNT_H = 0: stop the stream
    ldr     r1, [r12, #0]           @ play
    ldr     r2, [r12, #4]           @ bufA
    cmp     r1, r2
    ldreq   r2, [r12, #8]           @ the other buffer
    str     r2, [r12, #0]
    str     r2, [r0, #0xBC]         @ DMA1SAD
    ldr     r1, =0xB6400004         @ enabled, special timing, words, repeat, fixed destination
    str     r1, [r0, #0xC4]         @ DMA1CNT_L then DMA1CNT_H
    add     r2, r2, #224            @ SAMPLES_PER_FRAME: the buffer's half for FIFO B
    str     r2, [r12, #16]          @ echo
    mov     r1, #1
    str     r1, [r12, #12]          @ needMix
    ldr     r1, [r3, #24]
    add     r1, r1, #1
    str     r1, [r3, #24]
2:
    tst     r4, #0x20               @ timer 2: sixteen samples for FIFO B
    beq     3f
    ldr     r12, =demoSound
    ldr     r1, [r12, #16]          @ echo
    ldmia   r1!, {r2, r3}
    str     r2, [r0, #0xA4]
    str     r3, [r0, #0xA4]
    ldmia   r1!, {r2, r3}
    str     r2, [r0, #0xA4]
    str     r3, [r0, #0xA4]
    str     r1, [r12, #16]
3:
    pop     {r4}
    bx      lr
    .pool
