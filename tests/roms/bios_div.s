@ Div and DivArm through the built-in BIOS, from ARM code (number in bits
@ 23..16 and as a small comment) and from THUMB code. For every case of the
@ table four result words follow each other from RESULTS + 16: quotient (r0),
@ remainder (r1), |quotient| (r3), and a check word: the flags after the call
@ (ARM: N Z C V bits of the CPSR; THUMB: 0x60000000 when Z and C survived)
@ with bit n set for every register that the call changed although it must
@ keep it (ARM: 1 r2, 2 r4, 4 r5, 8 r6, 0x10 r7, 0x20 r11, 0x40 r12, 0x80 lr;
@ THUMB: 1 r2, 2 r4, 4 r5). Groups in order: ARM Div, ARM DivArm, ARM Div
@ with comment 6, THUMB Div, THUMB DivArm.
    .include "cart.inc"
    .syntax unified
    .section .text.start, "ax"
    .arm
    .global _start

    .macro ARM_KEEP_SENTINELS
    ldr     r2, =0x22222222
    ldr     r4, =0x44444444
    ldr     r5, =0x55555555
    ldr     r6, =0x66666666
    ldr     r7, =0x77777777
    ldr     r11, =0xBBBBBBBB
    ldr     r12, =0xCCCCCCCC
    ldr     lr, =0xEEEEEEEE
    msr     cpsr_f, #0x60000000     @ Z and C
    .endm

    .macro ARM_CHECK reg, value, bit
    ldr     r1, =\value
    cmp     \reg, r1
    orrne   r0, r0, #\bit
    .endm

    @ Stores r0, r1, r3 and the check word at r8, which advances.
    .macro ARM_RECORD
    stmia   r8!, {r0, r1, r3}
    mrs     r0, cpsr
    and     r0, r0, #0xF0000000
    ARM_CHECK r2, 0x22222222, 0x01
    ARM_CHECK r4, 0x44444444, 0x02
    ARM_CHECK r5, 0x55555555, 0x04
    ARM_CHECK r6, 0x66666666, 0x08
    ARM_CHECK r7, 0x77777777, 0x10
    ARM_CHECK r11, 0xBBBBBBBB, 0x20
    ARM_CHECK r12, 0xCCCCCCCC, 0x40
    ARM_CHECK lr, 0xEEEEEEEE, 0x80
    str     r0, [r8], #4
    .endm

    @ One ARM group over all cases: r9 = case pointer, r10 = cases left.
    .macro ARM_GROUP swi_comment, swapped
    ldr     r9, =cases
    mov     r10, #(cases_end - cases) / 8
1:
    .if \swapped
    ldr     r1, [r9], #4
    ldr     r0, [r9], #4
    .else
    ldmia   r9!, {r0, r1}
    .endif
    ARM_KEEP_SENTINELS
    swi     \swi_comment
    ARM_RECORD
    subs    r10, r10, #1
    bne     1b
    .endm

_start:
    ldr     r8, =RESULTS + 16
    ARM_GROUP 0x060000, 0
    ARM_GROUP 0x070000, 1
    ARM_GROUP 0x000006, 0
    adr     r0, thumb_part + 1
    bx      r0
    .pool

@ Numerator, denominator.
    .align 2
cases:
    .word   100, 7
    .word   -100, 7
    .word   100, -7
    .word   -100, -7
    .word   7, 100
    .word   0x80000000, 1
    .word   0x7FFFFFFF, 0x10000
    .word   5, 0
    .word   -5, 0
    .word   1, 0
    .word   0, 0
cases_end:

    .thumb
    .macro THUMB_GROUP swi_number, swapped
    ldr     r6, =cases
    ldr     r0, =cases_end
    mov     r9, r0
1:
    .if \swapped
    ldr     r1, [r6]
    ldr     r0, [r6, #4]
    .else
    ldr     r0, [r6]
    ldr     r1, [r6, #4]
    .endif
    adds    r6, r6, #8
    ldr     r2, =0x22222222
    ldr     r4, =0x44444444
    ldr     r5, =0x55555555
    cmp     r0, r0                  @ Z and C
    swi     \swi_number
    stmia   r7!, {r0, r1, r3}
    movs    r0, #0
    bne     2f
    bcc     2f
    ldr     r0, =0x60000000
2:  ldr     r1, =0x22222222
    cmp     r2, r1
    beq     3f
    adds    r0, r0, #1
3:  ldr     r1, =0x44444444
    cmp     r4, r1
    beq     4f
    adds    r0, r0, #2
4:  ldr     r1, =0x55555555
    cmp     r5, r1
    beq     5f
    adds    r0, r0, #4
5:  stmia   r7!, {r0}
    cmp     r6, r9
    bne     1b
    .endm

    .align 2
thumb_part:
    mov     r7, r8
    THUMB_GROUP 6, 0
    THUMB_GROUP 7, 1
    ldr     r0, =RESULTS
    ldr     r1, =CART_DONE
    str     r1, [r0]
6:  b       6b
    .pool
