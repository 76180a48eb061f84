@ Korvalink's built-in BIOS: the exception vectors, the software-interrupt
@ handler with its routine table, the BIOS routines that run as emulated code
@ and the interrupt handler. 600 bytes, copied to BIOS address 0 at every reset.
@ Every routine sits at a fixed address; .org makes the assembler refuse to
@ build if one grows past the next.

    .syntax unified
    .arm
    .text

vectors:
    b       reset_entry             @ 0x0000 reset
    b       .                       @ 0x0004 undefined instruction (never raised)
    b       swi_handler             @ 0x0008 software interrupt
    b       .                       @ 0x000C prefetch abort (never raised)
    b       .                       @ 0x0010 data abort (never raised)
    b       .                       @ 0x0014 reserved
    b       irq_handler             @ 0x0018 interrupt
    b       .                       @ 0x001C fast interrupt (never raised)

    .org 0x0020
reset_entry:
    mov     r0, #0x08000000
    bx      r0

    .org 0x0028
@ Takes the function number from the SWI instruction (swi_number) and calls
@ its routine in System mode, keeping the caller's interrupt-disable bit.
swi_handler:
    stmfd   sp!, {r11, r12, lr}
    b       swi_number
swi_have_number:
    add     r11, pc, #(routine_table - . - 8)
    ldr     r12, [r11, r12, lsl #2]
    mrs     r11, spsr
    stmfd   sp!, {r11}
    and     r11, r11, #0x80
    orr     r11, r11, #0x1F
    msr     cpsr_fc, r11
    stmfd   sp!, {r2, lr}
    mov     lr, pc
    bx      r12
    ldmfd   sp!, {r2, lr}
    mov     r12, #0xD3
    msr     cpsr_fc, r12
    ldmfd   sp!, {r11}
    msr     spsr_fc, r11
    ldmfd   sp!, {r11, r12, lr}
    movs    pc, lr

    .org 0x0074
routine_table:
    .word   empty_routine, empty_routine, empty_routine, empty_routine
    .word   intr_wait, vblank_intr_wait, div, div_arm, sqrt, arctan

    .org 0x009C
empty_routine:
    bx      lr

    .org 0x00A0
div_arm:
    eor     r0, r0, r1
    eor     r1, r1, r0
    eor     r0, r0, r1
    @ falls into div

    .org 0x00AC
@ Signed r0 / r1: r0 = quotient, r1 = remainder (sign of the dividend),
@ r3 = |quotient|. Restoring shift-and-subtract over 32 bits; a zero divisor
@ gives |quotient| = 0xFFFFFFFF and |remainder| = |dividend|.
div:
    eor     r11, r0, r1             @ bit 31: sign of the quotient
    movs    r12, r0                 @ bit 31: sign of the remainder
    rsbmi   r0, r0, #0
    cmp     r1, #0
    rsblt   r1, r1, #0
    mov     r2, #0                  @ running remainder
    mov     r3, #32
1:  adds    r0, r0, r0              @ next dividend bit into C, quotient bits shift in below
    adc     r2, r2, r2
    cmp     r2, r1
    subcs   r2, r2, r1
    orrcs   r0, r0, #1
    subs    r3, r3, #1
    bne     1b
    mov     r3, r0
    eor     r1, r2, r12, asr #31
    sub     r1, r1, r12, asr #31
    eor     r0, r3, r11, asr #31
    sub     r0, r0, r11, asr #31
    bx      lr

    .org 0x00FC
@ Unsigned integer square root of r0 by Newton's steps from a power of two.
sqrt:
    mov     r1, #1                  @ x
    mov     r2, r0
1:  cmp     r2, r1
    movhi   r1, r1, lsl #1
    movhi   r2, r2, lsr #1
    bhi     1b
2:  mov     r3, #0                  @ r12 = r0 / x, remainder in r3
    mov     r12, r0
    mov     r11, #32
3:  adds    r12, r12, r12
    adc     r3, r3, r3
    cmp     r3, r1
    subcs   r3, r3, r1
    orrcs   r12, r12, #1
    subs    r11, r11, #1
    bne     3b
    add     r12, r12, r1
    mov     r12, r12, lsr #1
    cmp     r12, r1
    movcc   r1, r12
    bcc     2b
    mov     r0, r1
    bx      lr

    .org 0x0168
@ Polynomial arctangent of r0 (1.14 fixed point).
arctan:
    mul     r1, r0, r0
    mov     r1, r1, asr #14
    rsb     r1, r1, #0              @ s
    mov     r3, #0xA9               @ t
    add     r12, pc, #(arctan_coeffs - . - 8)
    mov     r11, #7
1:  mul     r3, r1, r3
    mov     r3, r3, asr #14
    ldr     r2, [r12], #4
    add     r3, r3, r2
    subs    r11, r11, #1
    bne     1b
    mul     r0, r3, r0
    mov     r0, r0, asr #16
    bx      lr
arctan_coeffs:
    .word   0x390, 0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651, 0xA2F9

@ The function number into r12 by the dispatcher's rule: a THUMB SWI's
@ comment byte (at lr - 2); an ARM SWI's 24-bit comment if it is 0xFFFF or
@ less, else its bits 23..16. (The byte at lr - 2 alone would turn an ARM
@ SWI 6 into function 0.)
swi_number:
    mrs     r12, spsr
    tst     r12, #0x20
    ldrbne  r12, [lr, #-2]
    bne     swi_have_number
    ldr     r12, [lr, #-4]
    bic     r12, r12, #0xFF000000
    cmp     r12, #0x10000
    movhs   r12, r12, lsr #16
    b       swi_have_number

    .org 0x01F0
vblank_intr_wait:
    mov     r0, #1
    mov     r1, #1
    @ falls into intr_wait

    .org 0x01F8
@ Halts until the check step finds one of the flags in r1 (r0 nonzero: drop
@ flags already set first). r4 is kept for the caller.
intr_wait:
    stmfd   sp!, {r4, lr}
    mov     r12, #0x04000000
    mov     r3, #0
    mov     r4, #1
    cmp     r0, #0
    blne    check_flags
1:  strb    r3, [r12, #0x301]       @ HALTCNT: wait for an interrupt
    bl      check_flags
    beq     1b
    ldmfd   sp!, {r4, lr}
    bx      lr

    .org 0x0224
@ With IME off: clears the flags of r1 found in the check halfword at
@ 0x03007FF8 (through the IWRAM mirror); Z clear when some were found.
check_flags:
    strb    r3, [r12, #0x208]
    ldrh    r2, [r12, #-8]
    ands    r0, r2, r1
    eorne   r2, r2, r0
    strhne  r2, [r12, #-8]
    strb    r4, [r12, #0x208]
    bx      lr

    .org 0x0240
@ Calls the program's handler at the address stored at 0x03007FFC.
irq_handler:
    stmfd   sp!, {r0-r3, r12, lr}
    mov     r0, #0x04000000
    add     lr, pc, #0
    ldr     pc, [r0, #-4]
    ldmfd   sp!, {r0-r3, r12, lr}
    subs    pc, lr, #4
    .org 600                        @ the image ends exactly here
