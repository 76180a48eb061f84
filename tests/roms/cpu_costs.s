@ Cycle costs: a table of code snippets with the cycles each must take. The
@ test runs every snippet in one time slice of known length, with a run of
@ one-cycle instructions after it, and works the snippet's cost out of where
@ the slice stopped. Registers on entry: r0 = 0x03001000, r1 = 0x03001100,
@ r2 = 4, r5 = 1, r6 = 0x04000010, r13 = 0x03007F00, others 0, flags clear.
@ The words at 0x08000004 and 0x08000008 point at the table and its end;
@ an entry is (start, end, cycles, bit 0: starts in THUMB, bit 1: ends in THUMB).
    .include "cart.inc"

    .macro COST cycles, states, code
    .balign 4
    .if \states & 1
    .thumb
    .else
    .arm
    .endif
costStart\@:
    \code
costEnd\@:
    .pushsection .rodata
    .word costStart\@, costEnd\@, \cycles, \states
    .popsection
    .if \states & 2
    .thumb
    .rept 240
    .hword 0x0000                   @ lsl r0, r0, #0
    .endr
    .else
    .arm
    .rept 240
    .word 0xE1A00000                @ mov r0, r0
    .endr
    .endif
    .endm

    .section .text.start, "ax"
    .arm
    .global _start
_start:
    b       _start
    .word   costTable, costTableEnd
    .pushsection .rodata
costTable:
    .popsection

    @ ---- ARM ----
    COST 1, 0, "mov r3, #1"
    COST 1, 0, "add r3, r3, r5, lsl #2"
    COST 2, 0, "add r3, r3, r5, lsl r2"
    COST 2, 0, "movs r3, r5, ror r2"
    COST 1, 0, "movne r3, #1"
    COST 1, 0, "moveq r3, #1"
    COST 1, 0, "ldreq r3, [r0]"
    COST 1, 0, ".word 0xF5903000"                   @ LDR with condition NV
    COST 4, 0, "mul r3, r5, r2"
    COST 4, 0, "mlas r3, r5, r2, r3"
    COST 4, 0, "umull r3, r7, r5, r2"
    COST 4, 0, "smlal r3, r7, r5, r2"
    COST 1, 0, "mrs r3, cpsr"
    COST 1, 0, "msr cpsr_f, #0"
    COST 1, 0, "mrs r3, spsr"
    COST 3, 0, "ldr r3, [r0]"
    COST 3, 0, "ldrb r3, [r0, #1]"
    COST 3, 0, "ldrh r3, [r0, r2]"
    COST 3, 0, "ldrsb r3, [r0]"
    COST 3, 0, "ldrsh r3, [r0, #-2]!"
    COST 3, 0, "ldr r3, [r0, r2, lsl #1]"
    COST 2, 0, "str r3, [r0]"
    COST 2, 0, "strb r3, [r0], #1"
    COST 4, 0, "strh r3, [r0]"
    COST 1, 0, "swp r3, r5, [r0]"
    COST 1, 0, "swpb r3, r5, [r0]"
    COST 3, 0, "b 1f; 1:"
    COST 3, 0, "bl 1f; 1:"
    COST 1, 0, "add pc, pc, #0; .word 0"
    COST 2, 0, "adr r3, 1f; mov pc, r3; 1:"
    COST 2, 0, "mov r3, pc; add pc, r3, #0"
    COST 3, 0, "adr r3, 1f + 4; .word 0xE1A0F713; 1:"   @ mov pc, r3, lsl r7: written, no jump
    COST 9, 0, "adr r3, 1f; str r3, [r0]; ldr pc, [r0]; 1:"
    COST 4, 0, "adr r3, 1f; ldr r3, [r0]; 1:"
    COST 4, 0, "adr r3, 1f; bx r3; 1:"
    COST 3, 2, "adr r3, 1f + 1; bx r3; .thumb; 1:"
    COST 1, 0, ".word 0xEE000000"                   @ coprocessor data operation
    COST 1, 0, ".word 0xE6000010"                   @ undefined
    COST 5, 0, "stmia r0, {r3, r5, r7}"
    COST 4, 0, "stmdb r13!, {r3, r5}"
    COST 3, 0, "stmdb r1, {r3}"
    COST 18, 0, "stmda r1, {r0-r15}"
    COST 4, 0, "stmia r0, {r3, r5}^"
    COST 4, 0, "ldmia r0, {r3, r5}"
    COST 3, 0, "ldmib r0!, {r3}"
    COST 5, 0, ".word 0xE8F00008"                   @ ldmia r0!, {r3}^
    COST 2, 0, ".word 0xE8900000"                   @ ldmia r0, {}
    COST 4, 0, ".word 0xE8F00000"                   @ ldmia r0!, {}^
    COST 7, 0, "adr r3, 1f; str r3, [r0]; ldmia r0, {pc}; 1:"
    COST 2, 0, "mov r3, #0; stmdb r3!, {r5}"        @ base in region 0x00

    @ ---- THUMB ----
    COST 1, 3, "lsl r3, r5, #2"
    COST 1, 3, "add r3, r5, r2"
    COST 1, 3, "sub r3, r5, #1"
    COST 1, 3, "mov r3, #1"
    COST 1, 3, "cmp r3, #1"
    COST 1, 3, "and r3, r5"
    COST 1, 3, "neg r3, r5"
    COST 1, 3, "mul r3, r5"
    COST 2, 3, "lsl r3, r2"
    COST 2, 3, "ror r3, r2"
    COST 2, 3, "asr r3, r2"
    COST 2, 3, "add r8, r3"
    COST 2, 3, "mov r8, r3"
    COST 1, 3, "add r3, r8"
    COST 1, 3, "mov r3, r8"
    COST 1, 3, "cmp r8, r3"
    COST 1, 3, ".hword 0x4508"                      @ cmp r0, r1 in the high-register form
    COST 1, 3, ".hword 0x4408"                      @ add with two low registers: nothing
    COST 3, 3, "ldr r3, [pc, #0]"
    COST 3, 3, "ldr r3, [sp, #0]"
    COST 3, 3, "add r3, pc, #4"
    COST 3, 3, "add r3, sp, #4"
    COST 2, 3, "add sp, #4; sub sp, #4"
    COST 3, 3, "ldr r3, [r0, #4]"
    COST 3, 3, "ldrb r3, [r0, r2]"
    COST 3, 3, "ldrh r3, [r0, #2]"
    COST 3, 3, "ldsb r3, [r0, r2]"
    COST 3, 3, "ldsh r3, [r0, r2]"
    COST 2, 3, "str r3, [r0]"
    COST 2, 3, "strh r3, [r0, #2]"
    COST 2, 3, "strb r3, [r0, r2]"
    COST 2, 3, "str r3, [sp, #0]"
    COST 10, 3, "push {r3, r5}; pop {r3, r5}"
    COST 3, 3, "push {lr}; add sp, #4"
    COST 4, 3, "push {r3, lr}; add sp, #8"
    COST 9, 3, "mov r3, pc; add r3, #4; push {r3}; pop {pc}"
    COST 4, 3, "stmia r0!, {r3, r5}"
    COST 2, 3, "stmia r6!, {r3, r5, r7}"             @ I/O base
    COST 6, 3, "ldmia r0!, {r3, r5}"
    COST 2, 3, "mov r3, #0; stmia r3!, {r5}"         @ base in region 0x00
    COST 2, 3, "mov r3, #0; ldmia r3!, {r5}"
    COST 5, 3, "mov r3, #0; mov sp, r3; push {r3}; pop {r3}"   @ sp in region 0x00
    COST 1, 3, "beq 1f; 1:"
    COST 3, 3, "bne 1f; 1:"
    COST 3, 3, "b 1f; 1:"
    COST 3, 3, ".hword 0xE800, 0"                   @ 11101: a branch
    COST 4, 3, "bl 1f; 1:"
    COST 5, 3, "mov r3, pc; add r3, #5; bx r3; .hword 0; 1:"
    COST 1, 1, "mov r3, pc; bx r3"                  @ BX to ARM: free
    COST 2, 1, "mov r3, pc; add r3, #6; bx r3; .hword 0"   @ bit 1 set: ARM at the word below
    COST 12, 3, "mov r3, pc; add r3, #4; push {r0, r3}; pop {r0, pc}"
    COST 4, 3, "mov r3, pc; add r3, #3; mov pc, r3"
    COST 5, 3, "mov r3, #3; mov r8, r3; .hword 0x44C7, 0, 0"   @ add pc, r8
    COST 1, 3, ".hword 0xB600"
    COST 1, 3, ".hword 0xDE00"

    .section .rodata
costTableEnd:
