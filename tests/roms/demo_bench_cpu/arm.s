@ ARM routine of the CPU-bound benchmark, in IWRAM: copies a block of words
@ to IWRAM and back with LDM/STM, summing them with multiply-accumulate.
@ u32 benchArmBlocks(u32* words, u32 count): count a multiple of 8.
    .syntax unified
    .arm
    .section .iwram, "ax", %progbits
    .global benchArmBlocks
benchArmBlocks:
    stmfd   sp!, {r4-r11, lr}
    ldr     r12, =scratch
    mov     lr, #0
    mov     r11, r0
    mov     r10, r1
1:  ldmia   r0!, {r2-r9}
    stmia   r12, {r2-r9}
    mla     lr, r2, r3, lr
    mla     lr, r4, r5, lr
    mla     lr, r6, r7, lr
    mla     lr, r8, r9, lr
    ldmia   r12, {r2-r9}
    eor     r2, r2, lr
    stmia   r11!, {r2-r9}
    subs    r1, r1, #8
    bne     1b
    mov     r0, lr
    ldmfd   sp!, {r4-r11, lr}
    bx      lr
    .pool
    .balign 4
scratch:
    .space  32
