// ARM instructions one at a time: the r15 rules of each class (jump, plain
// write, return from exception), the costs of the returns, MSR and MRS in
// each mode, the endings of the stores, the User-bank block transfers and
// the bus path of the block transfers against the inline push.
#include <gtest/gtest.h>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

constexpr uint32_t Code = 0x03002000;    // the instruction under test, ARM no-ops after it
constexpr uint32_t Target = 0x03002100;  // zeros: a 1-cycle instruction in either state
constexpr uint32_t Data = 0x03001000;
constexpr uint32_t ArmNop = 0xE1A00000;

// A namespace-scope reference needs no capture, so the lambdas in the table stay captureless and
// convert to the plain function pointers that ArmCase holds.
CpuStateRecord& s = CpuState;

// Enters IRQ mode from System as an interrupt would, with the given SPSR.
void irqModeWithSpsr(uint32_t spsr) {
    // The switch swaps in the IRQ stack pointer, 0x03007FA0, and files the System one away. The
    // SPSR is written after it so that the given value is the one in force when the instruction
    // runs.
    cpuSwitchMode(ModeIrq, 1, 0);
    s.spsr = spsr;
}

// One row is one run from a fresh machine. The test stores the opcode at Code, sets r0, calls
// setup, runs one slice, compares the three numbers with the CPU state and then calls check.
// Either function pointer may be null.
struct ArmCase {
    const char* name;
    uint32_t opcode;
    void (*setup)();
    // Goes into lineCycles. An instruction is not cut short by it: with 1, a 4-cycle load still
    // runs whole and the slice then ends. The 10 of the store endings leaves room for no-ops,
    // which shows whether the slice went on.
    int32_t sliceLength;  // 1: the instruction alone (plus what is dispatched at once)
    // Compared with sliceCycles. With a pending sliceBreak, STR gives 0 of 10, because neither its
    // own cost nor a no-op is counted. STMIA goes on: 3 cycles plus 7 no-ops make 10, and r15
    // stands 7 words further.
    int32_t cycles;       // the slice's consumed cycles
    // After a slice r15 is ahead of the next instruction by 4 in ARM state and by 2 in THUMB. Code
    // + 8 therefore means that one instruction ran. Target + 4 means that Target is still to run
    // in ARM, but has already run in THUMB. A plain write to r15 shows the raw value instead.
    uint32_t pc;          // reg[15] after the slice
    uint8_t armState;
    void (*check)();
};

// r0 = Data unless a setup says otherwise; the words at Data are the setup's.
const ArmCase Cases[] = {
    // ---- returns from exception ----
    {"SUBS pc, lr, #4 in IRQ mode into ARM: 1 + 1 for the jump", 0xE25EF004,
     [] { irqModeWithSpsr(0x6000001F); s.reg[14] = Target + 4; }, 1, 2, Target + 4, 1,
     [] {
         EXPECT_EQ(s.mode, uint32_t(ModeSystem));
         EXPECT_EQ(s.flags >> 28, 0x6u);
         EXPECT_EQ(s.reg[13], 0x03007F00u);
         EXPECT_EQ(s.irqEnabled, 1);
     }},
    {"SUBS pc, lr, #4 into THUMB: 1, the THUMB instruction follows at once", 0xE25EF004,
     [] { irqModeWithSpsr(0x3F); s.reg[14] = Target + 4; }, 1, 1 + 1, Target + 4, 0,
     [] { EXPECT_EQ(s.mode, uint32_t(ModeSystem)); }},
    {"MOVS pc, lr (immediate shift form) into ARM", 0xE1B0F00E,
     [] { irqModeWithSpsr(0x1F); s.reg[14] = Target + 2; }, 1, 2, Target + 4, 1,
     [] { EXPECT_EQ(s.mode, uint32_t(ModeSystem)); }},
    {"MOVS pc, r1, LSL r2 (register shift): r15 written, flags set, no return", 0xE1B0F211,
     [] { irqModeWithSpsr(0x3F); s.reg[1] = 0x80000000 | Target; s.reg[2] = 0; s.flags = 0x30000000; },
     1, 2, 0x80000000 | Target, 1,
     [] {
         // The SPSR 0x3F would have led to THUMB in System mode. Staying in IRQ mode and ARM state
         // shows that it was not used in the register-shift form.
         EXPECT_EQ(s.mode, uint32_t(ModeIrq));
         EXPECT_EQ(s.flags >> 28, 0xBu);  // N from the result, C and V kept
     }},
    {"TEQ r1, r2 with Rd field 15 sets flags only", 0xE131F002,
     [] { irqModeWithSpsr(0x3F); s.reg[1] = 5; s.reg[2] = 5; }, 1, 1, Code + 8, 1,
     [] {
         // Equal operands give Z alone. A return through the SPSR 0x3F would have cleared the
         // flags and left IRQ mode.
         EXPECT_EQ(s.mode, uint32_t(ModeIrq));
         EXPECT_EQ(s.flags >> 28, 0x4u);
     }},
    {"LDMIA r0, {pc}^ into ARM: 2 + 1 + 1, low bits cleared", 0xE8D08000,
     [] { irqModeWithSpsr(0x1F); cpuHarnessPoke32(Data, {Target + 3}); }, 1, 4, Target + 4, 1,
     [] { EXPECT_EQ(s.mode, uint32_t(ModeSystem)); }},
    {"LDMIA sp!, {r1, pc}^: the IRQ sp written back, then the return; 3 + n", 0xE8FD8002,
     [] {
         // The mode comes first because the switch exchanges r13. The stack pointer set below then
         // belongs to the IRQ bank.
         irqModeWithSpsr(0x1F);
         s.reg[13] = Data;
         cpuHarnessPoke32(Data, {0x55, Target});
     },
     1, 5, Target + 4, 1,
     [] {
         // The write-back has to come before the bank change: Data + 8 is filed as the IRQ r13,
         // and only then does the System r13 return. In the other order the System stack pointer
         // would be overwritten.
         EXPECT_EQ(s.reg[1], 0x55u);
         EXPECT_EQ(s.r13Irq, Data + 8);
         EXPECT_EQ(s.reg[13], 0x03007F00u);
         EXPECT_EQ(s.mode, uint32_t(ModeSystem));
     }},
    {"LDMIA r0, {pc}^ into THUMB: 4, the THUMB instruction follows at once", 0xE8D08000,
     [] { irqModeWithSpsr(0x3F); cpuHarnessPoke32(Data, {Target + 1}); }, 1, 4 + 1, Target + 4, 0, nullptr},
    {"MOVS pc, lr in System mode: the mode from the SPSR left there, the status kept", 0xE1B0F00E,
     [] { s.spsr = 0x80000032; s.flags = 0x20000000; s.reg[14] = Target; }, 1, 2, Target + 4, 1,
     [] {
         // Only the mode is taken from the SPSR 0x80000032. Its N does not reach the flags, which
         // stay 0x2, and its T bit does not reach armState, which the row expects to be 1. The
         // bank follows the mode, so the System r13 is saved and the IRQ one loaded.
         EXPECT_EQ(s.mode, uint32_t(ModeIrq));
         EXPECT_EQ(s.flags >> 28, 0x2u);
         EXPECT_EQ(s.irqEnabled, 1);
         EXPECT_EQ(s.reg[13], 0x03007FA0u);
         EXPECT_EQ(s.r13Usr, 0x03007F00u);
     }},
    {"MOVS pc, lr with an invalid mode in the SPSR: no bank loaded", 0xE1B0F00E,
     [] { irqModeWithSpsr(0x6000000A); s.reg[14] = Target; }, 1, 2, Target + 4, 1,
     [] {
         // The mode field is taken over as it is, and so are the flags. As 0x0A has no bank, r13
         // keeps the value of the IRQ bank and the working SPSR stays as it was.
         EXPECT_EQ(s.mode, 0x0Au);
         EXPECT_EQ(s.flags >> 28, 0x6u);
         EXPECT_EQ(s.reg[13], 0x03007FA0u);
         EXPECT_EQ(s.spsr, 0x6000000Au);
     }},

    // ---- r15 as a plain destination ----
    {"LDR pc, [r0], #4 (post-indexed with W, LDRT) writes r15 without a jump", 0xE4B0F004,
     [] { cpuHarnessPoke32(Data, {0x12345678}); }, 1, 3, 0x12345678, 1,
     [] { EXPECT_EQ(s.reg[0], Data + 4); }},
    {"LDR pc, [r0], r1 (register-offset LDRT) jumps", 0xE6B0F001,
     [] { s.reg[1] = 4; cpuHarnessPoke32(Data, {Target + 2}); }, 1, 6, Target + 4, 1,
     [] { EXPECT_EQ(s.reg[0], Data + 4); }},
    {"LDR pc, [r0], #4 jumps: 5 + 1", 0xE490F004,
     [] { cpuHarnessPoke32(Data, {Target + 1}); }, 1, 6, Target + 4, 1,
     [] { EXPECT_EQ(s.reg[0], Data + 4); }},
    {"LDRB pc, [r0] writes r15 without a jump", 0xE5D0F000,
     [] { cpuHarnessPoke32(Data, {0x123456AB}); }, 1, 3, 0xAB, 1, nullptr},
    {"LDRH pc, [r0] writes r15 without a jump", 0xE1D0F0B0,
     [] { cpuHarnessPoke32(Data, {0x1234ABCD}); }, 1, 3, 0xABCD, 1, nullptr},
    {"MUL pc, r1, r2 writes r15 without a jump", 0xE00F0291,
     [] { s.reg[1] = 3; s.reg[2] = 5; }, 1, 4, 15, 1, nullptr},
    {"MRS pc, cpsr writes r15 without a jump", 0xE10FF000, nullptr, 1, 1, 0x5F, 1, nullptr},

    // ---- jumps ----
    {"MOV pc, r1: the jump's 1 cycle in all, low bits cleared", 0xE1A0F001,
     [] { s.reg[1] = Target + 3; }, 1, 1, Target + 4, 1, nullptr},
    {"BX r1 into THUMB: 2, the THUMB instruction follows at once", 0xE12FFF11,
     [] { s.reg[1] = Target + 1; }, 1, 2 + 1, Target + 4, 0, nullptr},
    {"BX r1 into ARM with bit 1 set: 2 + 1, at the word below", 0xE12FFF11,
     [] { s.reg[1] = Target + 2; }, 1, 3, Target + 4, 1, nullptr},
    {"BL: r14 = the next instruction, 3 cycles", 0xEB00003E, nullptr, 1, 3, Target + 4, 1,
     [] { EXPECT_EQ(s.reg[14], Code + 4); }},
    {"SWI of a service that does nothing: 3 cycles, the next instruction follows", 0xEF1A0000, nullptr, 1, 3,
     Code + 8, 1, nullptr},

    // ---- status register transfers ----
    {"MSR SPSR_fc in System mode does nothing", 0xE169F001,
     [] { s.spsr = 0x1234; s.reg[1] = 0xF00000D3; }, 1, 1, Code + 8, 1,
     [] { EXPECT_EQ(s.spsr, 0x1234u); }},
    {"MSR SPSR_fc in IRQ mode writes flags and control", 0xE169F001,
     [] { irqModeWithSpsr(0x1F); s.reg[1] = 0xF00000D3; }, 1, 1, Code + 8, 1,
     [] {
         // Only the SPSR changes. The value asks for Supervisor mode, yet the current mode stays
         // IRQ until a return uses it.
         EXPECT_EQ(s.spsr, 0xF00000D3u);
         EXPECT_EQ(s.mode, uint32_t(ModeIrq));
     }},
    {"MSR SPSR_f, #0xF0000000 in IRQ mode writes the flags field only", 0xE368F4F0,
     [] { irqModeWithSpsr(0x1F); }, 1, 1, Code + 8, 1, [] { EXPECT_EQ(s.spsr, 0xF000001Fu); }},
    {"MSR CPSR_fc in User mode changes only the flags", 0xE129F001,
     [] {
         // cpuSwitchBank takes the mode being left from s.mode and does not set it, so the
         // assignment must follow the call.
         cpuSwitchBank(ModeUser);
         s.mode = ModeUser;
         s.reg[1] = 0xF00000D3;
     },
     1, 1, Code + 8, 1,
     [] {
         // The 0xF00000D3 in r1 also asks for Supervisor mode with interrupts off. User mode takes
         // the top four bits alone, so the mode, irqEnabled and r13 stay.
         EXPECT_EQ(s.mode, uint32_t(ModeUser));
         EXPECT_EQ(s.flags >> 28, 0xFu);
         EXPECT_EQ(s.irqEnabled, 1);
         EXPECT_EQ(s.reg[13], 0x03007F00u);
     }},
    {"MSR CPSR_c, r1 from IRQ to Supervisor saves the IRQ bank", 0xE121F001,
     [] {
         irqModeWithSpsr(0x1F);
         // A marker unlike the starting stack pointer, so that the check can tell a fresh save of
         // the IRQ r13 from the value that was there before.
         s.reg[13] = 0x1313;
         s.reg[1] = 0xD3;
     },
     1, 1, Code + 8, 1,
     [] {
         EXPECT_EQ(s.mode, uint32_t(ModeSupervisor));
         EXPECT_EQ(s.r13Irq, 0x1313u);
         EXPECT_EQ(s.reg[13], 0x03007FE0u);
         EXPECT_EQ(s.irqEnabled, 0);
     }},
    {"MRS r0, spsr in System mode reads the working SPSR", 0xE14F0000, [] { s.spsr = 0xABCD; }, 1, 1, Code + 8, 1,
     [] { EXPECT_EQ(s.reg[0], 0xABCDu); }},

    // ---- store endings: a pending sliceBreak ends the slice uncharged ----
    {"STR with sliceBreak pending", 0xE5801000, [] { s.sliceBreak = 1; s.reg[1] = 0x77; }, 10, 0, Code + 8, 1,
     [] { EXPECT_EQ(cpuHarnessPeek32(Data), 0x77u); }},
    {"STRB with sliceBreak pending", 0xE5C01000, [] { s.sliceBreak = 1; s.reg[1] = 0x77; }, 10, 0, Code + 8, 1,
     [] { EXPECT_EQ(cpuHarnessPeek32(Data), 0x77u); }},
    {"STRH with sliceBreak pending", 0xE1C010B0, [] { s.sliceBreak = 1; s.reg[1] = 0x77; }, 10, 0, Code + 8, 1,
     [] { EXPECT_EQ(cpuHarnessPeek32(Data), 0x77u); }},
    {"SWP with sliceBreak pending", 0xE1002091, [] { s.sliceBreak = 1; s.reg[1] = 0x77; }, 10, 0, Code + 8, 1,
     [] { EXPECT_EQ(cpuHarnessPeek32(Data), 0x77u); }},
    {"SWPB with sliceBreak pending", 0xE1402091, [] { s.sliceBreak = 1; s.reg[1] = 0x77; }, 10, 0, Code + 8, 1,
     [] { EXPECT_EQ(cpuHarnessPeek32(Data), 0x77u); }},
    {"STMIA ignores a pending sliceBreak", 0xE8800002, [] { s.sliceBreak = 1; s.reg[1] = 0x77; }, 10, 10,
     Code + 8 + 7 * 4, 1, [] { EXPECT_EQ(cpuHarnessPeek32(Data), 0x77u); }},
    {"inline STMDB ignores a pending sliceBreak", 0xE92D0002,
     [] { s.sliceBreak = 1; s.reg[1] = 0x77; s.reg[13] = Data + 4; }, 10, 10, Code + 8 + 7 * 4, 1,
     [] { EXPECT_EQ(cpuHarnessPeek32(Data), 0x77u); }},
    {"SWPB to HALTCNT halts: the rest of the slice passes", 0xE1402091,
     [] { s.reg[0] = 0x04000301; s.reg[1] = 0; }, 50, 50, Code + 8, 1, [] { EXPECT_EQ(s.halted, 1); }},

    // ---- block transfers of the User bank ----
    {"STMDB sp!, {r13, r14}^ in IRQ mode: User r13, r14 stored, IRQ sp written back", 0xE96D6000,
     [] {
         // The switch to IRQ mode saves the System r13 and r14 as the User pair, so the markers
         // for r13Usr and r14Usr have to be written after it.
         irqModeWithSpsr(0x1F);
         s.reg[13] = Data + 8;
         s.reg[14] = 0xEEEE;
         s.r13Usr = 0x1313;
         s.r14Usr = 0x1414;
     },
     1, 4, Code + 8, 1,
     [] {
         // Base and data come from different banks: the address is counted down from the IRQ r13,
         // Data + 8 to Data, while the stored words are the User pair. The IRQ r14 keeps its
         // marker.
         EXPECT_EQ(cpuHarnessPeek32(Data), 0x1313u);
         EXPECT_EQ(cpuHarnessPeek32(Data + 4), 0x1414u);
         EXPECT_EQ(s.reg[13], Data);
         EXPECT_EQ(s.reg[14], 0xEEEEu);
     }},
    {"LDMIA r0, {r13, r14}^ in IRQ mode loads the User r13, r14", 0xE8D06000,
     [] { irqModeWithSpsr(0x1F); cpuHarnessPoke32(Data, {0xAAAA, 0xBBBB}); }, 1, 4, Code + 8, 1,
     [] {
         // Without r15 in the list the S bit selects the User bank and returns from nothing. The
         // saved pair changes, while the IRQ r13 in use and the mode stay.
         EXPECT_EQ(s.r13Usr, 0xAAAAu);
         EXPECT_EQ(s.r14Usr, 0xBBBBu);
         EXPECT_EQ(s.reg[13], 0x03007FA0u);
         EXPECT_EQ(s.mode, uint32_t(ModeIrq));
     }},

    // ---- block transfers through the bus, the push straight into the buffer ----
    {"LDMIA from the BIOS region outside the BIOS reads the latch", 0xE8900002, [] { s.reg[0] = 0; }, 1, 3,
     Code + 8, 1, [] { EXPECT_EQ(s.reg[1], 0xE129F000u); }},
    {"LDR from the BIOS region reads the buffer", 0xE5901000, [] { s.reg[0] = 0; }, 1, 3, Code + 8, 1,
     [] { EXPECT_EQ(s.reg[1], 0xEA000006u); }},
    {"STMIA to VRAM 0x06018000 folds onto 0x06010000", 0xE8800002,
     [] { s.reg[0] = 0x06018000; s.reg[1] = 0xC0FFEE; }, 1, 3, Code + 8, 1,
     [] {
         // Both places are examined because the buffer has room at offset 0x18000 too: the word
         // must be at 0x10000, and the unfolded place must still be zero.
         EXPECT_EQ(memLoadHost32(Vram + 0x10000), 0xC0FFEEu);
         EXPECT_EQ(memLoadHost32(Vram + 0x18000), 0u);
     }},
    {"inline STMDB to VRAM 0x06018004 writes the buffer unfolded", 0xE92D0002,
     [] { s.reg[13] = 0x06018004; s.reg[1] = 0xC0FFEE; }, 1, 3, Code + 8, 1,
     [] {
         // The push subtracts 4 first, so the word goes to 0x06018000. Its offset 0x18000 indexes
         // the buffer directly, the reverse of the STMIA case above.
         EXPECT_EQ(memLoadHost32(Vram + 0x18000), 0xC0FFEEu);
         EXPECT_EQ(memLoadHost32(Vram + 0x10000), 0u);
         EXPECT_EQ(s.reg[13], 0x06018000u);
     }},
};

}  // namespace

TEST(CpuArmInstruction, R15RulesCostsAndEndings) {
    for (const ArmCase& c : Cases) {
        // The comparisons below do not name the case, so this adds its name to their failure
        // messages, including those made inside check.
        SCOPED_TRACE(c.name);
        // Some cases leave the CPU halted, in another mode or with sliceBreak set. A new start for
        // each row keeps that out of the next one.
        testMachineStart();
        // Many cases run with interrupts enabled in the status. An interrupt taken in the slice
        // would replace the mode and r15 that are to be compared.
        s.regIE = s.regIF = s.regIME = 0;
        for (auto& t : s.timerRunning) t = 0;
        cpuHarnessPoke32(Code, {c.opcode});
        // The no-ops end at Code + 0x80, short of Target at Code + 0x100, which has to stay zero.
        cpuHarnessPoke32(Code + 4, std::vector<uint32_t>(31, ArmNop));
        // Set before setup runs, so that a case can put another address in r0.
        s.reg[0] = Data;
        if (c.setup) c.setup();
        cpuHarnessStartAt(Code, false);
        // Set last, directly before the run, so that the slice has exactly the length of the row.
        s.lineCycles = c.sliceLength;
        cpuRunSlices(s, 1);
        EXPECT_EQ(s.sliceCycles, c.cycles);
        EXPECT_EQ(s.reg[15], c.pc);
        EXPECT_EQ(s.armState, c.armState);
        if (c.check) c.check();
    }
}

// The interrupt that the scanline timing raises at the start of line 160 is
// examined in the same slice end: a halted CPU is in the handler next slice.
TEST(CpuArmInterrupt, ScanlineInterruptEndsTheHaltAtTheSliceEndThatRaisedIt) {
    testMachineStart();
    for (auto& t : s.timerRunning) t = 0;
    memWrite16(0x04000004, 0x0008);  // DISPSTAT: VBlank interrupt on
    memWrite16(0x04000200, 0x0001);  // IE: VBlank
    memWrite16(0x04000208, 0x0001);  // IME
    cpuHarnessStartAt(Code, false);
    // Nothing has been written at Code, and nothing needs to be: the halted CPU executes no
    // instruction until the interrupt arrives.
    s.halted = 1;
    bool raised = false;
    // A frame has 228 lines. Allowing two slices for each bounds the wait, so a missing interrupt
    // fails the assertion below instead of looping forever.
    for (int slice = 0; slice < 2 * 228 && !raised; ++slice) {
        cpuRunSlices(s, 1);
        raised = s.regIF & 1;
        if (!raised) {
            ASSERT_EQ(s.halted, 1);
            ASSERT_EQ(s.mode, uint32_t(ModeSystem));
        }
    }
    ASSERT_TRUE(raised);
    EXPECT_EQ(s.halted, 0);
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
    // No instruction ran, so the one to resume is still Code. r14 is that address plus 4, which
    // SUBS pc, lr, #4 takes off again. r15 is the vector 0x18 plus 4, with the vector not yet
    // executed.
    EXPECT_EQ(s.reg[14], Code + 4);
    EXPECT_EQ(s.reg[15], 0x1Cu);
    cpuHarnessStep();
    EXPECT_EQ(s.reg[15], 0x244u);  // the vector at 0x18 branches to 0x240
}

// THUMB STMIA into I/O: the base is written back right after the first
// store, so a base that is not the lowest register stores its final value.
TEST(CpuArmBlockIo, ThumbStmiaIntoIoStoresALaterBaseWithItsFinalValue) {
    testMachineStart();
    for (auto& t : s.timerRunning) t = 0;
    s.reg[0] = 0x02001234;
    s.reg[1] = 0x040000B0;  // DMA0SAD, then DMA0DAD
    cpuHarnessPoke16(Code, {0xC103});  // stmia r1!, {r0, r1}
    // The second argument selects THUMB state here, where the ARM tests pass false.
    cpuHarnessStartAt(Code, true);
    s.lineCycles = 2;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 2);
    EXPECT_EQ(s.reg[1], 0x040000B8u);
    // The shadow keeps halfwords, so each stored word appears as a pair: r0 = 0x02001234 gives
    // 0x1234 and 0x0200.
    EXPECT_EQ(s.IoShadow[Shadow::DMA0SAD_L], 0x1234u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0SAD_H], 0x0200u);
    // The second word is r1 after the write-back, 0x040000B0 + 8. Storing the old base would leave
    // 0x00B0 here.
    EXPECT_EQ(s.IoShadow[Shadow::DMA0DAD_L], 0x00B8u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0DAD_H], 0x0400u);
}
