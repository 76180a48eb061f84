// The instructions the translator turns into host code, in the forms that
// are easy to get wrong: conditional and long multiplies, data processing
// by a register-shifted register, single transfers (conditional ones too)
// with write-back and shifted register offsets, THUMB shifts by a register,
// a THUMB function's return, the guest registers kept in host registers
// across chained blocks and around handler calls, and the counted form a
// slice's last instructions run in. Each program loops long enough for
// slices to end all through it and runs on the interpreter, the recompiler
// and under the lockstep check: same machine, no difference.
#include "cpu/recompiler/recomp.h"

// Built only where the recompiler is (x86-64, not the portable build).
#if KORVALINK_RECOMPILER
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bus/memory.h"
#include "support/cpu_harness.h"
#include "support/engine_runs.h"

namespace {

struct NativeCase {
    const char* name;
    std::vector<uint32_t> arm;     // ARM code at 0x03000000, or
    std::vector<uint16_t> thumb;   // THUMB code there
    std::vector<std::pair<int, uint32_t>> registers;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // data placed first
};

constexpr uint32_t Code = 0x03000000;
constexpr uint32_t Loops = 20000;  // r7 counts the passes down

const NativeCase Cases[] = {
    {"conditional and long multiplies, with and without S",
     // loop: tst r7, #1; mulne r0, r1, r2; mlaeq r3, r1, r2, r0; umullne r4, r5, r1, r2;
     // smlaleq r4, r5, r2, r3; muls r6, r0, r3; umlals r4, r5, r6, r1; movmi r1, r6, lsr #3;
     // add r2, r2, r7; subs r7, r7, #1; bne loop; b .
     {0xE3170001, 0x10000291, 0x00230291, 0x10854291, 0x00E54392, 0xE0160390, 0xE0B54196, 0x41A011A6, 0xE0822007,
      0xE2577001, 0x1AFFFFF4, 0xEAFFFFFE},
     {},
     {{1, 0x12345677}, {2, 0x9ABCDEF1}, {3, 0xFFFFFFF0}},
     {}},
    {"single transfers: post- and pre-indexed write-back, shifted register offsets, a load into its base",
     // loop: ldr r0, [r8], #4; str r0, [r9, #4]!; ldrb r1, [r8, #-1]!; strh r1, [r9], #2;
     // ldr r2, [r8, r10, lsl #2]; str r2, [r9, -r10, lsl #1]; ldrsh r3, [r8, r10]!;
     // ldr r4, [r8, -r10]!; ldrh r5, [r9, #-2]; ldr r11, [r11]; add r10, r10, #4;
     // and r10, r10, #12; subs r7, r7, #1; bne loop; b .
     {0xE4980004, 0xE5A90004, 0xE5781001, 0xE0C910B2, 0xE798210A, 0xE709208A, 0xE1B830FA, 0xE738400A, 0xE15950B2,
      0xE59BB000, 0xE28AA004, 0xE20AA00C, 0xE2577001, 0x1AFFFFF1, 0xEAFFFFFE},
     {},
     {{8, 0x02000000}, {9, 0x03001000}, {10, 4}, {11, 0x02030000}},
     {{0x02030000, 0x02030000}, {0x02000010, 0x80018002}, {0x02000024, 0xFEDCBA98}}},
    {"ARM data processing by a register-shifted register, with S and conditions, C read after",
     // loop: mov r0, r4, lsl r1; adds r2, r2, r0, lsr r1; orrs r3, r3, r4, asr r1; adc r2, r2, r3;
     // movs r5, r4, ror r1; eorcs r6, r6, r5, lsl r1; rsbne r0, r0, r4, lsr r1; bics r3, r3, r6, ror r1;
     // addmi r2, r2, #1; add r1, r1, #5; and r1, r1, #63; add r4, r4, r2; subs r7, r7, #1; bne loop; b .
     {0xE1A00114, 0xE0922130, 0xE1933154, 0xE0A22003, 0xE1B05174, 0x20266115, 0x10600134, 0xE1D33176, 0x42822001,
      0xE2811005, 0xE201103F, 0xE0844002, 0xE2577001, 0x1AFFFFF1, 0xEAFFFFFE},
     {},
     {{4, 0x80000001}},
     {}},
    {"conditional single transfers, their conditions passing and failing in turn",
     // loop: tst r7, #1; ldrne r0, [r8], #4; streq r0, [r9, #4]!; ldrhne r1, [r8, #2];
     // strbeq r1, [r9, #1]; add r2, r2, r0; movs r11, r7, lsl #30; ldrmi r3, [r8, r10];
     // strpl r3, [r9, -r10]; ldrsbeq r4, [r8, #-1]; add r2, r2, r4; add r10, r10, #4;
     // and r10, r10, #12; subs r7, r7, #1; bne loop; b .
     {0xE3170001, 0x14980004, 0x05A90004, 0x11D810B2, 0x05C91001, 0xE0822000, 0xE1B0BF07, 0x4798300A, 0x5709300A,
      0x015840D1, 0xE0822004, 0xE28AA004, 0xE20AA00C, 0xE2577001, 0x1AFFFFF0, 0xEAFFFFFE},
     {},
     {{8, 0x02000000}, {9, 0x03001000}, {10, 4}},
     {{0x02000008, 0x8081F0F1}, {0x0200001C, 0x12345678}}},
    {"registers across a chained block and a handler call, a load into its own base",
     // loop: add r0, r0, #1; add r1, r1, r0; mov r2, r1, lsl r3 (a handler); eor r4, r4, r2;
     // add r3, r3, #1; and r3, r3, #7; b next; next: add r0, r0, r4; ldr r12, [r12, #4]!;
     // subs r7, r7, #1; bne loop; b .
     {0xE2800001, 0xE0811000, 0xE1A02311, 0xE0244002, 0xE2833001, 0xE2033007, 0xEAFFFFFF, 0xE0800004, 0xE5BCC004,
      0xE2577001, 0x1AFFFFF4, 0xEAFFFFFE},
     {},
     {{12, 0x02001000}},
     {{0x02001004, 0x02001000}}},
    {"a THUMB block longer than a slice's last cycles, with flags, loads and stores",
     // loop: add r0, #1; add r1, r0; lsl r2, r1, #1; eor r3, r2; add r4, r3, r0; str r4, [r5];
     // ldr r6, [r5]; add r0, r6; add r1, #3; lsr r2, r1, #2; orr r3, r2; sub r4, r3, r1;
     // str r4, [r5, #4]; ldrh r6, [r5, #4]; add r0, r6; add r1, #5; mov r2, r1; and r2, r0;
     // add r3, r2; sub r7, #1; bne loop; b .
     {},
     {0x3001, 0x1809, 0x004A, 0x4053, 0x181C, 0x602C, 0x682E, 0x1980, 0x3103, 0x088A, 0x4313, 0x1A5C, 0x606C, 0x88AE,
      0x1980, 0x3105, 0x1C0A, 0x4002, 0x189B, 0x3F01, 0xD1EA, 0xE7FE},
     {{5, 0x02002000}},
     {}},
    {"a THUMB call and its return through PUSH {.., lr} and POP {.., pc}",
     // loop: bl sub; add r0, r4; sub r7, #1; bne loop; b .
     // sub: push {r4, r5, lr}; add r4, r0, #3; mov r5, r4; add r1, r5; pop {r4, r5, pc}
     {},
     {0xF000, 0xF804, 0x1900, 0x3F01, 0xD1FA, 0xE7FE, 0xB530, 0x1CC4, 0x1C25, 0x1949, 0xBD30},
     {{4, 1}},
     {}},
    {"THUMB shifts by a register, by 0, 1 to 31, 32 and more, their carry read after",
     // loop: mov r0, r4; lsl r0, r1; adc r5, r0; mov r2, r4; lsr r2, r1; adc r5, r2; mov r3, r4;
     // asr r3, r1; adc r5, r3; mov r6, r4; ror r6, r1; adc r5, r6; ror r6, r6; bcs 1f; add r5, #1;
     // 1: add r1, #5; mov r0, #63; and r1, r0; add r4, r5; sub r7, #1; bne loop; b .
     {},
     {0x1C20, 0x4088, 0x4145, 0x1C22, 0x40CA, 0x4155, 0x1C23, 0x410B, 0x415D, 0x1C26, 0x41CE, 0x4175, 0x41F6, 0xD200,
      0x3501, 0x3105, 0x203F, 0x4001, 0x1964, 0x3F01, 0xD1EA, 0xE7FE},
     {{4, 0x80000001}},
     {}},
};

TEST(RecompilerNative, EveryFormLeavesTheInterpretersMachine) {
    for (const NativeCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const uint64_t countedBefore = recompStats.countedTranslated;
        const MachineImage m = engineRunAll([&] {
            for (const auto& [address, value] : c.words) cpuHarnessPoke32(address, {value});
            if (c.thumb.empty()) cpuHarnessPoke32(Code, c.arm);
            else cpuHarnessPoke16(Code, c.thumb);
            for (const auto& [r, value] : c.registers) CpuState.reg[r] = value;
            CpuState.reg[7] = Loops;
            cpuHarnessStartAt(Code, !c.thumb.empty());
        });
        // The loop ran and was still running when the slices were done.
        EXPECT_LT(machineRegister(m, 7), Loops);
        EXPECT_GT(machineRegister(m, 7), 0u);
        // Slices ended inside the loop's blocks: their counted forms ran.
        EXPECT_GT(recompStats.countedTranslated, countedBefore);
    }
}

TEST(RecompilerNative, APendingSliceBreakEndsTheSliceAtTheNextStoreAsTheHandlersDo) {
    // A loaded state may hold a slice break that no store has ended yet:
    // translated stores do not look for it, so the handlers run until one
    // does. Here an STMIA (which ignores it), then an STR (which ends it).
    // loop: add r0, r0, #1; stmia r9, {r0, r1}; add r1, r1, r0; str r1, [r9, #8];
    // subs r7, r7, #1; bne loop; b .
    for (const uint32_t slices : {1u, 2u, 7u}) {
        SCOPED_TRACE(slices);
        const MachineImage m = engineRunAll(
            [] {
                cpuHarnessPoke32(Code, {0xE2800001, 0xE8890003, 0xE0811000, 0xE5891008, 0xE2577001, 0x1AFFFFF9,
                                        0xEAFFFFFE});
                CpuState.reg[9] = 0x03001000;
                CpuState.reg[7] = Loops;
                CpuState.sliceBreak = 2;
                cpuHarnessStartAt(Code, false);
            },
            slices);
        if (slices == 1) {
            // The first pass's STR ended the first slice, before the SUBS.
            EXPECT_EQ(machineRegister(m, 0), 1u);
            EXPECT_EQ(machineRegister(m, 7), Loops);
        } else {
            EXPECT_LT(machineRegister(m, 7), Loops);
        }
    }
}

}  // namespace

#endif
