@ ArcTan (function 9) through the built-in BIOS, from ARM code (number in
@ bits 23..16) and from THUMB code, over the inputs of the table. Results:
@ 1 bit mask of the registers a call changed although it must keep them
@ (1 r2, 2 r4, 4 r5, 8 r11, 0x10 r12; ARM calls only), 2 the CPSR after the
@ last call, from RESULTS + 16 the ARM answers (r0), then the THUMB answers.
    .include "cart.inc"
    .syntax unified
    .section .text.start, "ax"
    .arm
    .global _start

    .macro ARM_CHECK reg, value, bit
    ldr     r1, =\value
    cmp     \reg, r1
    orrne   r6, r6, #\bit
    .endm

_start:
    ldr     r8, =RESULTS + 16
    mov     r6, #0                  @ registers lost
    ldr     r9, =inputs
    mov     r10, #(inputs_end - inputs) / 4
1:  ldr     r0, [r9], #4
    ldr     r2, =0x22222222
    ldr     r4, =0x44444444
    ldr     r5, =0x55555555
    ldr     r11, =0xBBBBBBBB
    ldr     r12, =0xCCCCCCCC
    swi     0x090000
    str     r0, [r8], #4
    ARM_CHECK r2, 0x22222222, 0x01
    ARM_CHECK r4, 0x44444444, 0x02
    ARM_CHECK r5, 0x55555555, 0x04
    ARM_CHECK r11, 0xBBBBBBBB, 0x08
    ARM_CHECK r12, 0xCCCCCCCC, 0x10
    subs    r10, r10, #1
    bne     1b
    ldr     r0, =RESULTS
    str     r6, [r0, #4]
    mov     r7, r8
    adr     r0, thumb_part + 1
    bx      r0
    .pool

    .thumb
    .align 2
thumb_part:
    ldr     r4, =inputs
    movs    r5, #(inputs_end - inputs) / 4
2:  ldmia   r4!, {r0}
    swi     9
    stmia   r7!, {r0}
    subs    r5, r5, #1
    bne     2b
    ldr     r1, =RESULTS
    adr     r0, arm_end
    bx      r0
    .align 2
    .arm
arm_end:
    mrs     r0, cpsr
    str     r0, [r1, #8]
    ldr     r0, =CART_DONE
    str     r0, [r1]
3:  b       3b
    .pool

    .align 2
inputs:
    .word   0, 1, 0x4000, 0xFFFFC000, 0x2000, 0xFFFFE000, 0x1000, 0x3000, 0x0800, 0x6000
inputs_end:
