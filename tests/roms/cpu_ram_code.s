@ Code run from RAM: copies an ARM routine to IWRAM 0x03001000 and a THUMB
@ routine to EWRAM 0x02001000, then every frame calls both once and halts
@ until the vertical blank. Each routine adds its step (the second word of
@ the IWRAM routine, the second halfword of the EWRAM one, both 1 as
@ copied) to its counter: RESULTS[1] (IWRAM), RESULTS[2] (EWRAM);
@ RESULTS[3] = frames, RESULTS[4] = interrupts.
    .include "cart.inc"
    .equ IWRAM_ROUTINE, 0x03001000
    .equ EWRAM_ROUTINE, 0x02001000
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    install_vblank_irq handler
    adr     r0, arm_routine
    ldr     r1, =IWRAM_ROUTINE
    mov     r2, #4
    bl      copy
    adr     r0, thumb_routine
    ldr     r1, =EWRAM_ROUTINE
    mov     r2, #2
    bl      copy
    mov     r8, #0x04000000
    ldr     r7, =RESULTS
frame:
    ldr     r0, =IWRAM_ROUTINE
    mov     lr, pc
    bx      r0
    ldr     r0, =EWRAM_ROUTINE + 1
    mov     lr, pc
    bx      r0
    ldr     r1, [r7, #12]
    add     r1, r1, #1
    str     r1, [r7, #12]
    mov     r1, #0
    strb    r1, [r8, #0x301]        @ halt until the vertical blank
    b       frame

@ r2 words from r0 to r1.
copy:
    ldr     r3, [r0], #4
    str     r3, [r1], #4
    subs    r2, r2, #1
    bne     copy
    bx      lr

handler:
    count_interrupt_in 16
    .pool

    .align  2
arm_routine:
    ldr     r1, [r7, #4]
    add     r1, r1, #1              @ the step
    str     r1, [r7, #4]
    bx      lr

    .thumb
    .align  2
thumb_routine:
    ldr     r1, [r7, #8]
    add     r1, #1                  @ the step
    str     r1, [r7, #8]
    bx      lr
    .align  2
