@ Instruction semantics, one table of cases in both states. Each case sets
@ two scratch words, r0 to r2 and the flags, runs its code (ARM, or THUMB
@ entered and left with BX) and compares r0 to r2, N Z C V and the two
@ scratch words with the expected values written next to it.
@ RESULTS: [1] failed cases, [2] cases run, from [4] on eight words per
@ failure (case number, r0, r1, r2, nzcv, scratch 0, scratch 1, unused).
    .include "cart.inc"
    .equ SCRATCH, 0x03001000
    .equ FAILS, RESULTS + 4
    .equ CASES, RESULTS + 8
    .equ LOG, RESULTS + 16

    .set caseNo, 0

    .macro SETUP a, b, c, fin, m0, m1
    .set caseNo, caseNo + 1
    ldr     r3, =SCRATCH
    ldr     r0, =\m0
    str     r0, [r3]
    ldr     r0, =\m1
    str     r0, [r3, #4]
    ldr     r0, =\a
    ldr     r1, =\b
    ldr     r2, =\c
    msr     cpsr_f, #(\fin << 28)
    .endm

    .macro CHECK ea, eb, ec, eflags, em0, em1
    mrs     r3, cpsr
    bl      check
    .word   \ea, \eb, \ec, \eflags, \em0, \em1, caseNo
    b       9f
    .ltorg
9:
    .endm

@ ARM code under test; `here` is the address of its first instruction.
    .macro A code, a, b, c, fin, ea, eb, ec, eflags, m0=0, m1=0, em0=0, em1=0
    SETUP   \a, \b, \c, \fin, \m0, \m1
    .set here, .
    \code
    CHECK   \ea, \eb, \ec, \eflags, \em0, \em1
    .endm

@ THUMB code under test, entered at a word boundary (`here`).
    .macro T code, a, b, c, fin, ea, eb, ec, eflags, m0=0, m1=0, em0=0, em1=0
    SETUP   \a, \b, \c, \fin, \m0, \m1
    add     r3, pc, #1
    bx      r3
    .thumb
    .set here, .
    \code
    .balignw 4, 0x46C0              @ mov r8, r8
    bx      pc
    .hword  0x46C0
    .arm
    CHECK   \ea, \eb, \ec, \eflags, \em0, \em1
    .endm

    .equ S, SCRATCH

    .section .text.start, "ax"
    .arm
    .global _start
_start:
    @ ---- data processing: arithmetic flags ----
    A "adds r0, r1, r2", 0, 0x7FFFFFFF, 1, 0, 0x80000000, 0x7FFFFFFF, 1, 0x9
    A "adds r0, r1, r2", 0, 0xFFFFFFFF, 1, 0, 0, 0xFFFFFFFF, 1, 0x6
    A "subs r0, r1, r2", 0, 5, 7, 0, 0xFFFFFFFE, 5, 7, 0x8
    A "subs r0, r1, r2", 0, 7, 5, 0, 2, 7, 5, 0x2
    A "subs r0, r1, r2", 0, 0x80000000, 1, 0, 0x7FFFFFFF, 0x80000000, 1, 0x3
    A "rsbs r0, r1, r2", 0, 3, 10, 0, 7, 3, 10, 0x2
    A "adcs r0, r1, r2", 0, 1, 2, 0x2, 4, 1, 2, 0x0
    A "adcs r0, r1, r2", 0, 0xFFFFFFFF, 0, 0x2, 0, 0xFFFFFFFF, 0, 0x6
    A "sbcs r0, r1, r2", 0, 5, 2, 0x0, 2, 5, 2, 0x2
    A "sbcs r0, r1, r2", 0, 5, 2, 0x2, 3, 5, 2, 0x2
    A "rscs r0, r1, r2", 0, 5, 2, 0x0, 0xFFFFFFFC, 5, 2, 0x8
    A "cmp r1, r2", 9, 1, 2, 0x0, 9, 1, 2, 0x8
    A "cmn r1, r2", 9, 0xFFFFFFFF, 1, 0x0, 9, 0xFFFFFFFF, 1, 0x6
    A "teq r1, r2", 9, 5, 5, 0x1, 9, 5, 5, 0x5
    A "add r0, r1, r2", 0, 0xFFFFFFFF, 1, 0x9, 0, 0xFFFFFFFF, 1, 0x9
    @ ---- logical operations take C from the shifter and keep V ----
    A "ands r0, r1, #0xFF000000", 0, 0xFFFFFFFF, 0, 0x0, 0xFF000000, 0xFFFFFFFF, 0, 0xA
    A "ands r0, r1, #0xFF", 0, 0x100, 0, 0x3, 0, 0x100, 0, 0x7
    A "tst r1, #0x80000000", 7, 0x80000000, 0, 0x1, 7, 0x80000000, 0, 0xB
    A "bics r0, r1, r2", 0, 0xFF, 0x0F, 0x0, 0xF0, 0xFF, 0x0F, 0x0
    A "mvns r0, r1", 0, 0, 0, 0x1, 0xFFFFFFFF, 0, 0, 0x9
    A "eors r0, r1, r2", 0, 0xF0F0F0F0, 0xF0F0F0F0, 0x2, 0, 0xF0F0F0F0, 0xF0F0F0F0, 0x6
    A "orrs r0, r1, r2, lsl #4", 0, 1, 0x10000001, 0x0, 0x11, 1, 0x10000001, 0x2
    @ ---- immediate shifts: LSL #0 keeps C, LSR/ASR #0 mean 32, ROR #0 is RRX ----
    A "movs r0, r1", 0, 5, 0, 0x2, 5, 5, 0, 0x2
    A "movs r0, r1, lsl #1", 0, 0x80000001, 0, 0x0, 2, 0x80000001, 0, 0x2
    A "movs r0, r1, lsr #32", 0, 0x80000000, 0, 0x0, 0, 0x80000000, 0, 0x6
    A "movs r0, r1, lsr #1", 0, 3, 0, 0x0, 1, 3, 0, 0x2
    A "movs r0, r1, asr #32", 0, 0x80000000, 0, 0x0, 0xFFFFFFFF, 0x80000000, 0, 0xA
    A "movs r0, r1, asr #32", 0, 0x7FFFFFFF, 0, 0x2, 0, 0x7FFFFFFF, 0, 0x4
    A "movs r0, r1, asr #4", 0, 0x80000018, 0, 0x0, 0xF8000001, 0x80000018, 0, 0xA
    A "movs r0, r1, rrx", 0, 3, 0, 0x2, 0x80000001, 3, 0, 0xA
    A "movs r0, r1, rrx", 0, 2, 0, 0x0, 1, 2, 0, 0x0
    A "movs r0, r1, ror #8", 0, 0xFF, 0, 0x0, 0xFF000000, 0xFF, 0, 0xA
    @ ---- register shifts: low byte of Rs; 0 keeps C; 32 and above ----
    A "movs r0, r1, lsl r2", 0, 1, 32, 0x0, 0, 1, 32, 0x6
    A "movs r0, r1, lsl r2", 0, 1, 33, 0x2, 0, 1, 33, 0x4
    A "movs r0, r1, lsl r2", 0, 0x80000000, 0x100, 0x2, 0x80000000, 0x80000000, 0x100, 0xA
    A "movs r0, r1, lsl r2", 0, 3, 31, 0x0, 0x80000000, 3, 31, 0xA
    A "movs r0, r1, lsr r2", 0, 0x80000000, 32, 0x0, 0, 0x80000000, 32, 0x6
    A "movs r0, r1, lsr r2", 0, 0x80000000, 33, 0x2, 0, 0x80000000, 33, 0x4
    A "movs r0, r1, asr r2", 0, 0x80000000, 200, 0x0, 0xFFFFFFFF, 0x80000000, 200, 0xA
    A "movs r0, r1, asr r2", 0, 0x40000000, 32, 0x2, 0, 0x40000000, 32, 0x4
    A "movs r0, r1, ror r2", 0, 0x80000001, 32, 0x0, 0x80000001, 0x80000001, 32, 0xA
    A "movs r0, r1, ror r2", 0, 0x80000001, 0x104, 0x2, 0x18000000, 0x80000001, 0x104, 0x0
    A "movs r0, r1, ror r2", 0, 0x80000001, 0, 0x2, 0x80000001, 0x80000001, 0, 0xA
    @ ---- r15 reads instruction + 8 in every form (MOV r0, pc, LSL r2; ADD r0, pc, r1, LSL r2) ----
    A "mov r0, pc", 0, 0, 0, 0, here + 8, 0, 0, 0
    A ".word 0xE1A0021F", 0, 0, 0, 0, here + 8, 0, 0, 0
    A ".word 0xE08F0211", 0, 4, 0, 0, here + 12, 4, 0, 0
    A "add pc, pc, #0; mov r0, #1; mov r1, #2", 0, 0, 0, 0, 0, 2, 0, 0
    A "sub r0, r0, r0; add pc, pc, #4; mov r0, #1; mov r1, #2; mov r2, #3", 9, 0, 0, 0, 0, 0, 3, 0
    @ ---- multiplies: 32 and 64 bit; S keeps C and V ----
    A "muls r0, r1, r2", 0, 3, 0xFFFFFFFE, 0x3, 0xFFFFFFFA, 3, 0xFFFFFFFE, 0xB
    A "mla r0, r1, r2, r0", 10, 3, 4, 0, 22, 3, 4, 0
    A "muls r0, r1, r2", 0, 0x10000, 0x10000, 0x2, 0, 0x10000, 0x10000, 0x6
    A "umull r0, r1, r2, r1", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1, 0xFFFFFFFE, 0xFFFFFFFF, 0
    A "smull r0, r1, r2, r1", 0, 0xFFFFFFFF, 2, 0, 0xFFFFFFFE, 0xFFFFFFFF, 2, 0
    A "smlals r0, r1, r2, r2", 0, 0, 0, 0x3, 0, 0, 0, 0x7
    A "umulls r0, r1, r2, r2", 0, 0, 0x80000000, 0, 0, 0x40000000, 0x80000000, 0
    A "umlal r0, r1, r2, r2", 0xFFFFFFFF, 1, 1, 0, 0, 2, 1, 0
    A "smulls r0, r1, r2, r2", 0, 0, 0x80000000, 0x1, 0, 0x40000000, 0x80000000, 0x1
    A "smlal r0, r1, r2, r2", 5, 0, 0xFFFFFFFF, 0, 6, 0, 0xFFFFFFFF, 0
    @ UMULL r0, r0, r1, r2: the high word wins when both halves name one register.
    A ".word 0xE0800291", 0, 0x10000, 0x10001, 0, 1, 0x10000, 0x10001, 0
    @ ---- MRS leaves T out; MSR writes the flags field ----
    A "mrs r0, cpsr; bic r0, r0, #0x40", 0, 0, 0, 0x5, 0x5000001F, 0, 0, 0x5
    A "msr cpsr_f, r1", 0, 0x90000000, 0, 0, 0, 0x90000000, 0, 0x9
    A "msr cpsr_f, #0x60000000", 0, 0, 0, 0xF, 0, 0, 0, 0x6
    @ banked FIQ r8 to r12 and the User r8 come back unchanged
    A "mov r8, #1; msr cpsr_c, #0xD1; mov r8, #2; msr cpsr_c, #0xDF; mov r0, r8; msr cpsr_c, #0xD1; mov r1, r8; msr cpsr_c, #0xDF", 0, 0, 0, 0, 1, 2, 0, 0
    A "msr cpsr_c, #0xD2; mov r0, sp; msr cpsr_c, #0xD3; mov r1, sp; msr cpsr_c, #0xDF", 0, 0, 0, 0, 0x03007FA0, 0x03007FE0, 0, 0
    @ MSR SPSR in a privileged mode, MRS SPSR
    A "msr cpsr_c, #0xD3; msr spsr_fc, r1; mrs r0, spsr; msr cpsr_c, #0xDF", 0, 0x3000001F, 0, 0, 0x3000001F, 0x3000001F, 0, 0
    @ ---- condition field ----
    A "moveq r0, #1; movne r1, #1", 0, 0, 0, 0x4, 1, 0, 0, 0x4
    A "movgt r0, #1; movle r1, #1", 0, 0, 0, 0x9, 1, 0, 0, 0x9
    A "movhi r0, #1; movls r1, #1", 0, 0, 0, 0x6, 0, 1, 0, 0x6
    A "movge r0, #1; movlt r1, #1", 0, 0, 0, 0x8, 0, 1, 0, 0x8
    A ".word 0xF3A00001", 0, 0, 0, 0xF, 0, 0, 0, 0xF
    @ ---- single transfers ----
    A "ldr r0, [r2, #1]", 0, 0, S, 0, 0x11443322, 0, S, 0, 0x44332211, 0, 0x44332211, 0
    A "ldr r0, [r2, #7]", 0, 0, S, 0, 0x06050807, 0, S, 0, 0, 0x07060508, 0, 0x07060508
    A "ldrb r0, [r2, #2]", 0, 0, S, 0, 0x33, 0, S, 0, 0x44332211, 0, 0x44332211, 0
    A "ldrh r0, [r2, #1]", 0, 0, S, 0, 0x11000022, 0, S, 0, 0x44332211, 0, 0x44332211, 0
    A "ldrh r0, [r2, #2]", 0, 0, S, 0, 0x4433, 0, S, 0, 0x44332211, 0, 0x44332211, 0
    A "ldrsh r0, [r2, #1]", 0, 0, S, 0, 0xFFFFFFF2, 0, S, 0, 0x4433F211, 0, 0x4433F211, 0
    A "ldrsh r0, [r2, #2]", 0, 0, S, 0, 0xFFFF8433, 0, S, 0, 0x84332211, 0, 0x84332211, 0
    A "ldrsb r0, [r2, #2]", 0, 0, S, 0, 0xFFFFFF80, 0, S, 0, 0x11802233, 0, 0x11802233, 0
    A "ldrh r0, [r2, r1]", 0, 2, S, 0, 0xBEEF, 2, S, 0, 0xBEEF1234, 0, 0xBEEF1234, 0
    A "ldr r0, [r2, -r1, lsl #2]", 0, 1, S + 8, 0, 0x77, 1, S + 8, 0, 0, 0x77, 0, 0x77
    A "ldr r0, [r2, r1, lsr #32]", 0, 0xFFFFFFFF, S, 0, 0x55, 0xFFFFFFFF, S, 0, 0x55, 0, 0x55, 0
    A "ldrb r0, [r2, r1, rrx]", 0, 2, S, 0, 0x22, 2, S, 0, 0x44332211, 0, 0x44332211, 0
    A "ldr r0, [r2], #-4", 0, 0, S, 0, 0x66, 0, S - 4, 0, 0x66, 0, 0x66, 0
    A "ldr r0, [r2, #4]!", 0, 0, S, 0, 0x99, 0, S + 4, 0, 0, 0x99, 0, 0x99
    @ LDR r2, [r2], #4; STR r2, [r2, #4]!; STR r2, [r2], #4
    A ".word 0xE4922004", 0, 0, S, 0, 0, 0, 0x12345678, 0, 0x12345678, 0, 0x12345678, 0
    A ".word 0xE5A22004", 0, 0, S, 0, 0, 0, S + 4, 0, 0, 0, 0, S + 4
    A ".word 0xE4822004", 0, 0, S, 0, 0, 0, S + 4, 0, 0, 0, S + 4, 0
    A "strb r1, [r2, #1]", 0, 0x1234, S, 0, 0, 0x1234, S, 0, 0, 0, 0x00003400, 0
    A "strh r1, [r2, #2]", 0, 0xABCD1234, S, 0, 0, 0xABCD1234, S, 0, 0, 0, 0x12340000, 0
    A "strh r1, [r2, #5]", 0, 0xABCD1234, S, 0, 0, 0xABCD1234, S, 0, 0, 0, 0, 0x1234
    A "str r1, [r2, #6]", 0, 0xCAFEBABE, S, 0, 0, 0xCAFEBABE, S, 0, 0, 0, 0, 0xCAFEBABE
    A "str pc, [r2]", 0, 0, S, 0, 0, 0, S, 0, 0, 0, here + 8, 0
    A "strb r1, [r2, -r0]!", 1, 0xEE, S + 4, 0, 1, 0xEE, S + 3, 0, 0, 0, 0xEE000000, 0
    @ loads from the BIOS region read the buffer; I/O loads read the image,
    @ and 0 above the registers (the memory control word is 0 after reset)
    A "ldr r0, [r1]", 0, 0, 0, 0, 0xEA000006, 0, 0, 0
    A "ldrh r0, [r1]", 0, 0x04000000, 0, 0, 0x0080, 0x04000000, 0, 0
    A "ldrh r0, [r1]", 0, 0x04000400, 0, 0, 0, 0x04000400, 0, 0
    A "ldrh r0, [r1]", 0, 0x04000800, 0, 0, 0, 0x04000800, 0, 0
    @ unmapped regions load the filler word
    A "ldr r0, [r1]", 0, 0x01000000, 0, 0, 0x544B5483, 0x01000000, 0, 0
    A "ldrb r0, [r1]", 0, 0x12000001, 0, 0, 0x54, 0x12000001, 0, 0
    @ ---- swaps ----
    A "swp r0, r1, [r2]", 0, 9, S, 0, 5, 9, S, 0, 5, 0, 9, 0
    A "swp r1, r1, [r2]", 0, 9, S, 0, 0, 5, S, 0, 5, 0, 9, 0
    A "swpb r0, r1, [r2]", 0, 0xAB, S, 0, 0x44, 0xAB, S, 0, 0x11223344, 0, 0x112233AB, 0
    A "swp r0, r1, [r2]", 0, 9, S + 1, 0, 0x05000000, 9, S + 1, 0, 5, 0, 9, 0
    @ ---- encodings that do nothing ----
    A ".word 0xE1C200D0", 7, 0, S, 0, 7, 0, S, 0, 3, 4, 3, 4
    A ".word 0xEE100F10", 7, 0, 0, 0, 7, 0, 0, 0
    A ".word 0xE7F000F0", 7, 0, 0, 0, 7, 0, 0, 0
    A ".word 0xEC900100", 7, 0, S, 0, 7, 0, S, 0
    A ".word 0xE0400291", 7, 1, 2, 0, 7, 1, 2, 0
    @ ---- branches ----
    A "bl 1f; mov r0, #1; 1: mov r1, lr", 0, 0, 0, 0, 0, here + 4, 0, 0
    A "b 1f; mov r0, #1; 1: mov r1, #3", 0, 0, 0, 0, 0, 3, 0, 0
    A "beq 1f; mov r0, #1; 1: mov r1, #3", 0, 0, 0, 0, 1, 3, 0, 0
    A "adr r1, 1f; bx r1; mov r0, #1; 1: mov r2, #3", 0, 0, 0, 0, 0, here + 12, 3, 0

    @ ================= THUMB =================
    @ shifts by immediate: LSL #0 keeps C, LSR/ASR #0 mean 32
    T ".hword 0x0008", 0, 0x80000000, 0, 0x3, 0x80000000, 0x80000000, 0, 0xB
    T ".hword 0x0048", 0, 0xC0000000, 0, 0x0, 0x80000000, 0xC0000000, 0, 0xA
    T ".hword 0x0808", 0, 0x80000000, 0, 0x1, 0, 0x80000000, 0, 0x7
    T ".hword 0x0848", 0, 3, 0, 0x0, 1, 3, 0, 0x2
    T ".hword 0x1008", 0, 0x80000000, 0, 0x0, 0xFFFFFFFF, 0x80000000, 0, 0xA
    @ ADD/SUB register and imm3
    T ".hword 0x1888", 0, 0x7FFFFFFF, 1, 0x0, 0x80000000, 0x7FFFFFFF, 1, 0x9
    T ".hword 0x1FC8", 0, 7, 0, 0x0, 0, 7, 0, 0x6
    T ".hword 0x1A88", 0, 1, 2, 0x0, 0xFFFFFFFF, 1, 2, 0x8
    T ".hword 0x1C48", 0, 0xFFFFFFFF, 0, 0x0, 0, 0xFFFFFFFF, 0, 0x6
    @ MOV/CMP/ADD/SUB imm8: MOV keeps C and V
    T ".hword 0x2000", 5, 0, 0, 0x3, 0, 0, 0, 0x7
    T ".hword 0x21FF", 0, 0, 0, 0x8, 0, 0xFF, 0, 0x0
    T ".hword 0x2801", 0, 0, 0, 0x0, 0, 0, 0, 0x8
    T ".hword 0x30FF", 0xFFFFFF01, 0, 0, 0x0, 0, 0, 0, 0x6
    T ".hword 0x3801", 0x80000000, 0, 0, 0x0, 0x7FFFFFFF, 0, 0, 0x3
    T ".hword 0x3A05", 0, 0, 10, 0x0, 0, 0, 5, 0x2
    @ ALU operations
    T ".hword 0x4008", 0xF0, 0x3C, 0, 0x3, 0x30, 0x3C, 0, 0x3
    T ".hword 0x4048", 0xF0, 0xF0, 0, 0x2, 0, 0xF0, 0, 0x6
    T ".hword 0x4088", 1, 33, 0, 0x2, 0, 33, 0, 0x4
    T ".hword 0x4088", 1, 32, 0, 0x0, 0, 32, 0, 0x6
    T ".hword 0x4088", 5, 0x100, 0, 0x2, 5, 0x100, 0, 0x2
    T ".hword 0x40C8", 0x80000000, 32, 0, 0x0, 0, 32, 0, 0x6
    T ".hword 0x40C8", 0x80000000, 1, 0, 0x2, 0x40000000, 1, 0, 0x0
    T ".hword 0x4108", 0x80000000, 40, 0, 0x0, 0xFFFFFFFF, 40, 0, 0xA
    T ".hword 0x4148", 0xFFFFFFFF, 0, 0, 0x2, 0, 0, 0, 0x6
    T ".hword 0x4188", 5, 3, 0, 0x0, 1, 3, 0, 0x2
    T ".hword 0x41C8", 0x80000001, 32, 0, 0x0, 0x80000001, 32, 0, 0xA
    T ".hword 0x41C8", 0x80000001, 1, 0, 0x0, 0xC0000000, 1, 0, 0xA
    T ".hword 0x4208", 0xF0, 0x0F, 0, 0x3, 0xF0, 0x0F, 0, 0x7
    T ".hword 0x4248", 0, 1, 0, 0x0, 0xFFFFFFFF, 1, 0, 0x8
    T ".hword 0x4248", 7, 0, 0, 0x0, 0, 0, 0, 0x6
    T ".hword 0x4288", 1, 2, 0, 0x0, 1, 2, 0, 0x8
    T ".hword 0x42C8", 0x7FFFFFFF, 1, 0, 0x0, 0x7FFFFFFF, 1, 0, 0x9
    T ".hword 0x4308", 0xF0, 0x0F, 0, 0x1, 0xFF, 0x0F, 0, 0x1
    T ".hword 0x4348", 3, 0xFFFFFFFE, 0, 0x3, 0xFFFFFFFA, 0xFFFFFFFE, 0, 0xB
    T ".hword 0x4388", 0xFF, 0x0F, 0, 0x0, 0xF0, 0x0F, 0, 0x0
    T ".hword 0x43C8", 0, 0, 0, 0x2, 0xFFFFFFFF, 0, 0, 0xA
    @ high registers: ADD with two low registers does nothing; CMP and MOV do
    T ".hword 0x4688, 0x4440", 5, 7, 0, 0xF, 12, 7, 0, 0xF
    T ".hword 0x4408", 5, 7, 0, 0x0, 5, 7, 0, 0x0
    T ".hword 0x4508", 1, 2, 0, 0x0, 1, 2, 0, 0x8
    T ".hword 0x4608", 1, 2, 0, 0xF, 2, 2, 0, 0xF
    T ".hword 0x4678", 0, 0, 0, 0, here + 4, 0, 0, 0
    @ MOV pc, r1 with bit 0 set stays in THUMB: skips the MOV r0, #1
    T ".hword 0xA101, 0x3101, 0x468F, 0x2001, 0x2202", 0, 0, 0, 0, 0, here + 9, 2, 0
    @ BX to THUMB, and BX pc two bytes past a word boundary enters ARM there
    T ".hword 0xA101, 0x3101, 0x4708, 0x2001, 0x2202", 0, 0, 0, 0, 0, here + 9, 2, 0
    T ".hword 0x46C0, 0x4778; .arm; mov r0, #7; add r3, pc, #1; bx r3; .thumb", 0, 0, 0, 0, 7, 0, 0, 0
    @ PC- and SP-relative
    T ".hword 0xA001", 0, 0, 0, 0, here + 8, 0, 0, 0
    T ".hword 0x46C0, 0xA000", 0, 0, 0, 0, here + 4, 0, 0, 0
    T ".hword 0x4800, 0xE001; .word 0xCAFEF00D", 0, 0, 0, 0, 0xCAFEF00D, 0, 0, 0
    T ".hword 0x46C0, 0x4801, 0xE002, 0x46C0; .word 0x0BADF00D", 0, 0, 0, 0, 0x0BADF00D, 0, 0, 0
    T ".hword 0x466B, 0x4695, 0x9801, 0x9900, 0xA902, 0x469D", 0, 0, S, 0, 0x22, S + 8, S, 0, 0x11, 0x22, 0x11, 0x22
    T ".hword 0x466B, 0x4695, 0x9101, 0xB082, 0x4669, 0x469D", 0, 0xAB, S, 0, 0, S - 8, S, 0, 0, 0, 0, 0xAB
    @ loads and stores with register and immediate offsets
    T ".hword 0x5011", 4, 0x42, S, 0, 4, 0x42, S, 0, 0, 0, 0, 0x42
    T ".hword 0x5650", 0, 1, S, 0, 0xFFFFFF80, 1, S, 0, 0x8000, 0, 0x8000, 0
    T ".hword 0x5E50", 0, 1, S, 0, 0xFFFFFF80, 1, S, 0, 0x8000, 0, 0x8000, 0
    T ".hword 0x5A50", 0, 1, S, 0, 0x34000012, 1, S, 0, 0x1234, 0, 0x1234, 0
    T ".hword 0x5850", 0, 1, S, 0, 0x22144433, 1, S, 0, 0x14443322, 0, 0x14443322, 0
    T ".hword 0x5C50", 0, 3, S, 0, 0x14, 3, S, 0, 0x14443322, 0, 0x14443322, 0
    T ".hword 0x5211", 2, 0xBEEF, S, 0, 2, 0xBEEF, S, 0, 0, 0, 0xBEEF0000, 0
    T ".hword 0x5411", 3, 0x1EE, S, 0, 3, 0x1EE, S, 0, 0, 0, 0xEE000000, 0
    T ".hword 0x6850", 0, 0, S, 0, 0x99, 0, S, 0, 0, 0x99, 0, 0x99
    T ".hword 0x6051", 0, 0x77, S, 0, 0, 0x77, S, 0, 0, 0, 0, 0x77
    T ".hword 0x70D1", 0, 0x1AB, S, 0, 0, 0x1AB, S, 0, 0, 0, 0xAB000000, 0
    T ".hword 0x7950", 0, 0, S, 0, 0x55, 0, S, 0, 0, 0x5500, 0, 0x5500
    T ".hword 0x8850", 0, 0, S, 0, 0xABCD, 0, S, 0, 0xABCD0000, 0, 0xABCD0000, 0
    T ".hword 0x80D1", 0, 0x12345, S, 0, 0, 0x12345, S, 0, 0, 0, 0, 0x23450000
    @ PUSH, POP, STMIA, LDMIA (a base in the STMIA list stores its old value)
    T ".hword 0x466B, 0x4695, 0xB403, 0x466A, 0x469D", 0x11, 0x22, S + 8, 0, 0x11, 0x22, S, 0, 0, 0, 0x11, 0x22
    T ".hword 0x466B, 0x4695, 0xBC03, 0x466A, 0x469D", 0, 0, S, 0, 0x11, 0x22, S + 8, 0, 0x11, 0x22, 0x11, 0x22
    T ".hword 0xCA05", 0, 0, S, 0, 5, 0, 6, 0, 5, 6, 5, 6
    T ".hword 0xC206", 0, 0x33, S, 0, 0, 0x33, S + 8, 0, 0, 0, 0x33, S
    T ".hword 0xC003", S, 0x44, 0, 0, S + 8, 0x44, 0, 0, 0, 0, S, 0x44
    T ".hword 0xCA00", 0, 0, S, 0, 0, 0, S, 0, 1, 2, 1, 2
    @ branches: conditional, 11101 as B, BL pair
    T ".hword 0xD000, 0x2001", 0, 0, 0, 0x4, 0, 0, 0, 0x4
    T ".hword 0xD000, 0x2001", 0, 0, 0, 0x0, 1, 0, 0, 0x0
    T ".hword 0xDC00, 0x2001", 0, 0, 0, 0x9, 0, 0, 0, 0x9
    T ".hword 0xDC00, 0x2001", 0, 0, 0, 0x8, 1, 0, 0, 0x0
    T ".hword 0xDE00, 0x2001", 0, 0, 0, 0x0, 1, 0, 0, 0x0
    T ".hword 0xE000, 0x2001", 0, 0, 0, 0x0, 0, 0, 0, 0x0
    T ".hword 0xE800, 0x2001", 0, 0, 0, 0x0, 0, 0, 0, 0x0
    T ".hword 0xF000, 0xF801, 0x2009, 0x4670", 0, 0, 0, 0, here + 5, 0, 0, 0
    T ".hword 0xB600, 0xB700, 0xBE00", 3, 0, 0, 0x0, 3, 0, 0, 0x0

    ldr     r0, =RESULTS
    ldr     r1, =CART_DONE
    str     r1, [r0]
1:  b       1b
    .ltorg

@ Compares r0-r2, r3 (CPSR) and the scratch words with the words at lr.
check:
    ldr     r4, =SCRATCH
    ldr     r5, [r4]
    ldr     r6, [r4, #4]
    mov     r3, r3, lsr #28
    ldmia   lr, {r7-r12}
    ldr     r4, =CASES
    ldr     r7, [r4]
    add     r7, r7, #1
    str     r7, [r4]
    ldmia   lr, {r7-r12}
    cmp     r0, r7
    cmpeq   r1, r8
    cmpeq   r2, r9
    cmpeq   r3, r10
    cmpeq   r5, r11
    cmpeq   r6, r12
    beq     2f
    ldr     r4, =FAILS
    ldr     r7, [r4]
    add     r8, r7, #1
    str     r8, [r4]
    cmp     r7, #16
    bhs     2f
    ldr     r4, =LOG
    add     r4, r4, r7, lsl #5
    ldr     r9, [lr, #24]
    str     r9, [r4], #4
    stmia   r4, {r0, r1, r2, r3, r5, r6}
2:  add     pc, lr, #28
    .ltorg
