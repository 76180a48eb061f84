// The execution loop: slice lengths, halting, interrupt entry and returns,
// the early slice ends, stop requests, fetching across buffer ends and from
// unmapped regions, mode changes through MSR.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

constexpr uint32_t Code = 0x03002000;
constexpr uint32_t ArmNop = 0xE1A00000;      // mov r0, r0
constexpr uint32_t ArmLoop = 0xEAFFFFFE;     // b .
constexpr uint32_t ArmLdr = 0xE5910000;      // ldr r0, [r1]

CpuStateRecord& s = CpuState;

void freshMachine() {
    testMachineStart();
    s.regIE = s.regIF = s.regIME = 0;
    for (auto& t : s.timerRunning) t = 0;
}

void fillArm(uint32_t address, uint32_t count, uint32_t opcode) {
    cpuHarnessPoke32(address, std::vector<uint32_t>(count, opcode));
}

// Makes one interrupt pending and acceptable as far as IE, IF and IME go.
void pendInterrupt(uint32_t bits) {
    s.regIE = bits;
    s.regIF = bits;
    s.regIME = 1;
}

}  // namespace

TEST(CpuSlice, LengthIsTheNearerOfScanlineAndRunningTimer) {
    freshMachine();
    fillArm(Code, 1200, ArmNop);
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 960;
    s.timerRunning[0] = 1;
    s.timerCycles[0] = 100;
    s.timerRunning[2] = 0;
    s.timerCycles[2] = 10;  // not running: never shortens the slice
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 100);
    EXPECT_EQ(s.lineCycles, 860);
    EXPECT_EQ(s.reg[15], Code + 100 * 4 + 4);
}

TEST(CpuSlice, OvershootOfTheLastInstructionIsCounted) {
    freshMachine();
    fillArm(Code, 100, ArmLdr);
    s.reg[1] = 0x03001000;
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 100;  // 34 loads of 3 cycles: 102
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 102);
    EXPECT_EQ(s.reg[15], Code + 34 * 4 + 4);
}

TEST(CpuSlice, ZeroLengthSliceStillRunsOneInstruction) {
    freshMachine();
    fillArm(Code, 4, ArmNop);
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 960;
    s.timerRunning[1] = 1;
    s.timerCycles[1] = 0;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.reg[15], Code + 8);
    EXPECT_EQ(s.sliceCycles, 1);
}

TEST(CpuSlice, HaltedSlicePassesWithoutFetching) {
    freshMachine();
    fillArm(Code, 4, ArmNop);
    cpuHarnessStartAt(Code, false);
    s.halted = 1;
    s.lineCycles = 500;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 500);
    EXPECT_EQ(s.reg[15], Code + 4);
    EXPECT_EQ(s.halted, 1);
}

TEST(CpuSlice, StrbToHaltcntHaltsAndEndsTheSlice) {
    freshMachine();
    cpuHarnessPoke32(Code, {0xE5C01000, ArmNop, ArmNop});  // strb r1, [r0]
    s.reg[0] = 0x04000301;
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 700;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.halted, 1);
    EXPECT_EQ(s.sliceCycles, 700);  // the rest of the slice passes halted
    EXPECT_EQ(s.reg[15], Code + 8);
}

TEST(CpuInterrupt, HaltEndsAtTheSliceEndThatRaisesTheInterrupt) {
    freshMachine();
    cpuHarnessStartAt(Code, false);
    s.halted = 1;
    s.irqEnabled = 1;
    s.lineCycles = 300;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.halted, 1);  // nothing pending
    pendInterrupt(1);
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.halted, 0);
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
    EXPECT_EQ(s.reg[15], 0x1Cu);
    EXPECT_EQ(s.reg[14], Code + 4);
    EXPECT_EQ(s.irqEnabled, 0);
    // The next slice starts at the BIOS vector 0x18, a branch to 0x240.
    cpuHarnessStep();
    EXPECT_EQ(s.reg[15], 0x244u);
}

TEST(CpuInterrupt, StopModeAcceptsOnlySerialKeypadAndCartridge) {
    freshMachine();
    cpuHarnessStartAt(Code, false);
    s.halted = s.stopped = 1;
    s.lineCycles = 100;
    pendInterrupt(1);  // VBlank
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.stopped, 1);
    EXPECT_EQ(s.mode, uint32_t(ModeSystem));
    pendInterrupt(0x1000);  // keypad
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.stopped, 0);
    EXPECT_EQ(s.halted, 0);
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
}

TEST(CpuInterrupt, DisabledInterruptsLeaveTheCpuHalted) {
    freshMachine();
    cpuHarnessStartAt(Code, false);
    s.halted = 1;
    s.lineCycles = 100;
    pendInterrupt(1);
    s.irqEnabled = 0;
    cpuRunSlices(s, 3);
    EXPECT_EQ(s.halted, 1);
    s.irqEnabled = 1;
    s.regIME = 0;
    cpuRunSlices(s, 3);
    EXPECT_EQ(s.halted, 1);
}

TEST(CpuInterrupt, StoreToImeEntersThePendingInterruptBeforeTheNextInstruction) {
    freshMachine();
    fillArm(Code, 64, ArmNop);
    cpuHarnessPoke32(Code + 8, {0xE5801000});  // str r1, [r0]
    s.reg[0] = 0x04000208;
    s.reg[1] = 1;
    s.regIE = s.regIF = 1;
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 900;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 2);  // two NOPs; the store's own cycles are not charged
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
    EXPECT_EQ(s.reg[14], Code + 12 + 4);  // 4 past the instruction after the store
    EXPECT_EQ(s.sliceBreak, 0u);
}

TEST(CpuInterrupt, PendingSliceBreakEndsTheSliceAtTheNextStore) {
    freshMachine();
    fillArm(Code, 64, ArmNop);
    cpuHarnessPoke32(Code + 12, {0xE5801000});  // str r1, [r0]
    s.reg[0] = 0x03001000;
    s.sliceBreak = 1;
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 900;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 3);
    EXPECT_EQ(s.reg[15], Code + 20);
    EXPECT_EQ(s.sliceBreak, 0u);
}

TEST(CpuInterrupt, MsrThatEnablesInterruptsEndsTheSlice) {
    freshMachine();
    fillArm(Code, 64, ArmNop);
    cpuHarnessPoke32(Code + 4, {0xE321F01F});  // msr cpsr_c, #0x1F
    s.irqEnabled = 0;
    pendInterrupt(2);
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 900;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 1);
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
    EXPECT_EQ(s.reg[14], Code + 8 + 4);
}

TEST(CpuInterrupt, TakenInThumbStateSavesTheNextAddressPlusFour) {
    freshMachine();
    cpuHarnessPoke16(Code, {0x0000, 0x0000, 0x0000, 0x0000});
    cpuHarnessStartAt(Code, true);
    s.lineCycles = 2;
    pendInterrupt(1);
    cpuRunSlices(s, 1);  // two instructions, then the interrupt
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
    EXPECT_EQ(s.reg[14], Code + 4 + 4);
    EXPECT_EQ(s.spsr & 0x20, 0x20u);
    EXPECT_EQ(s.armState, 1);
    EXPECT_EQ(s.irqEnabled, 0);
}

TEST(CpuInterrupt, TakenFromSupervisorKeepsZ) {
    freshMachine();
    cpuSwitchMode(ModeSupervisor, 1, 0);
    s.irqEnabled = 1;
    s.flags = 0x40000000;
    fillArm(Code, 8, ArmNop);
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 1;
    pendInterrupt(1);
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
    EXPECT_EQ(s.flags & 0xF0000000, 0x40000000u);
    EXPECT_EQ(s.spsr & 0x1F, uint32_t(ModeSupervisor));
}

TEST(CpuReturn, SubsPcLrReturnsIntoThumbWithTheSavedStatus) {
    freshMachine();
    cpuSwitchMode(ModeIrq, 1, 0);
    s.spsr = 0x6000003F;  // Z C, System, THUMB, interrupts on
    s.reg[14] = Code + 0x100 + 4;
    cpuHarnessPoke32(Code, {0xE25EF004});               // subs pc, lr, #4
    cpuHarnessPoke16(Code + 0x100, {0x2005, 0x2106});   // mov r0, #5; mov r1, #6
    cpuHarnessStartAt(Code, false);
    cpuHarnessStep();  // the return and, dispatched at once, the first THUMB instruction
    EXPECT_EQ(s.mode, uint32_t(ModeSystem));
    EXPECT_EQ(s.armState, 0);
    EXPECT_EQ(s.irqEnabled, 1);
    EXPECT_EQ(s.reg[0], 5u);
    EXPECT_EQ(s.reg[13], 0x03007F00u);
    cpuHarnessStep();
    EXPECT_EQ(s.reg[1], 6u);
    EXPECT_EQ(s.reg[15], Code + 0x104 + 2);
}

TEST(CpuReturn, MovsPcLrThatReenablesAPendingInterruptSetsSliceBreak) {
    freshMachine();
    cpuSwitchMode(ModeIrq, 1, 0);
    s.spsr = 0x3F;
    s.reg[14] = Code + 0x100;
    pendInterrupt(1);
    cpuHarnessPoke32(Code, {0xE1B0F00E});  // movs pc, lr
    cpuHarnessPoke16(Code + 0x100, {0x5011});  // str r1, [r2, r0]: the next store ends the slice
    s.reg[2] = 0x03001000;
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 50;
    cpuRunSlices(s, 1);
    // Returned to System/THUMB, then the store ended the slice and the interrupt was taken.
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
    EXPECT_EQ(s.spsr & 0x3F, 0x3Fu);
    EXPECT_EQ(s.reg[14], Code + 0x102 + 4);
    EXPECT_EQ(s.sliceCycles, 1);
}

TEST(CpuReturn, LdmWithPcAndSBitReturnsIntoThumb) {
    freshMachine();
    cpuSwitchMode(ModeIrq, 1, 0);
    s.spsr = 0x20 | ModeSystem;
    s.reg[13] = 0x03001000;
    cpuHarnessPoke32(0x03001000, {1, 2, 3, 4, 12, Code + 0x201});
    cpuHarnessPoke32(Code, {0xE8FD900F});  // ldmfd sp!, {r0-r3, r12, pc}^
    cpuHarnessPoke16(Code + 0x200, {0x2009});
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 9;  // 2 + 6 + 1: the THUMB instruction follows at once
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.mode, uint32_t(ModeSystem));
    EXPECT_EQ(s.armState, 0);
    EXPECT_EQ(s.reg[0], 9u);
    EXPECT_EQ(s.reg[3], 4u);
    EXPECT_EQ(s.reg[12], 12u);
    EXPECT_EQ(s.r13Irq, 0x03001018u);
    EXPECT_EQ(s.sliceCycles, 10);
}

TEST(CpuMsr, ModeChangesInPrivilegedModesOnly) {
    freshMachine();
    cpuHarnessPoke32(Code, {0xE321F012});  // msr cpsr_c, #0x12
    cpuHarnessStartAt(Code, false);
    s.irqEnabled = 0;
    cpuHarnessStep();
    EXPECT_EQ(s.mode, uint32_t(ModeIrq));
    EXPECT_EQ(s.reg[13], 0x03007FA0u);
    EXPECT_EQ(s.irqEnabled, 1);
    EXPECT_EQ(s.r13Usr, 0x03007F00u);

    freshMachine();
    cpuSwitchBank(ModeUser);
    s.mode = ModeUser;
    cpuHarnessPoke32(Code, {0xE321F012, 0xE328F206});  // msr cpsr_c, #0x12; msr cpsr_f, #0x60000000
    cpuHarnessStartAt(Code, false);
    cpuHarnessStep(2);
    EXPECT_EQ(s.mode, uint32_t(ModeUser));
    EXPECT_EQ(s.flags & 0xF0000000, 0x60000000u);
}

TEST(CpuMsr, TBitTakesEffectAtTheNextSliceStart) {
    freshMachine();
    // msr cpsr_c, #0x3F; mov r0, #1; then THUMB "mov r1, #2" at the next word.
    cpuHarnessPoke32(Code, {0xE321F03F, 0xE3A00001, 0xE7FE2102});
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 2;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.armState, 0);
    EXPECT_EQ(s.reg[0], 1u);  // still ARM within the slice
    EXPECT_EQ(s.reg[1], 0u);
    cpuHarnessStartAt(Code, false);
    s.armState = 1;
    s.lineCycles = 2;
    cpuRunSlices(s, 2);  // the second slice continues in THUMB at the current fetch position
    EXPECT_EQ(s.reg[1], 2u);
}

TEST(CpuStop, StopRequestIsHonouredAtSliceStartHaltedOrNot) {
    for (bool halted : {false, true}) {
        freshMachine();
        cpuHarnessPoke32(Code, {ArmLoop});
        cpuHarnessStartAt(Code, false);
        s.halted = halted;
        s.flags = 0x30000000;
        std::atomic<bool> returned{false};
        std::thread runner([&] {
            cpuRun(s);
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(returned);
        s.stopRequest = 1;
        runner.join();
        EXPECT_TRUE(returned);
        EXPECT_EQ(s.flags & 0xF0000000, 0x30000000u);
        s.stopRequest = 0;
    }
}

// ARM `bx r0` into THUMB `bx r1` and back: every jump changes the state and
// dispatches with no budget test.
const std::vector<uint32_t> BxPingPong = {
    0xE28F0005,  // add r0, pc, #5   (THUMB code at +12)
    0xE24F1004,  // sub r1, pc, #4   (ARM bx at +8)
    0xE12FFF10,  // bx r0
    0x46C04708,  // bx r1; nop
};

TEST(CpuStop, ChainOfStateChangingJumpsStillEndsItsSlices) {
    freshMachine();
    cpuHarnessPoke32(Code, BxPingPong);
    cpuHarnessStartAt(Code, false);
    std::atomic<bool> returned{false};
    std::thread runner([&] {
        cpuRun(s);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.stopRequest = 1;
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) {
        ADD_FAILURE() << "cpuRun ignored the stop request";
        std::abort();  // the loop cannot be stopped; the thread cannot be joined
    }
    runner.join();
    s.stopRequest = 0;
    const uint32_t pc = s.reg[15] - (s.armState ? 4 : 2);
    EXPECT_TRUE(pc == Code + 8 || pc == Code + 12) << std::hex << pc;
}

TEST(CpuStop, ChainOfStateChangingJumpsAdvancesTheScanlineClock) {
    freshMachine();
    cpuHarnessPoke32(Code, BxPingPong);
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 100;
    EXPECT_EQ(cpuRunSlices(s, 1), 1u);
    // The slice ends a few jumps after its budget ran out (each ARM jump costs 2).
    EXPECT_GE(s.sliceCycles, 100);
    EXPECT_LE(s.sliceCycles, 100 + 2 * 16);
    const uint32_t line = s.IoShadow[Shadow::VCOUNT];
    cpuHarnessRunCycles(5 * 1232);
    EXPECT_EQ(s.IoShadow[Shadow::VCOUNT], line + 5);
}

TEST(CpuFetch, SequentialFetchWrapsAtTheEndOfIwram) {
    for (bool thumb : {false, true}) {
        freshMachine();
        if (thumb) {
            cpuHarnessPoke16(0x03007FFE, {0x2005});  // mov r0, #5
            cpuHarnessPoke16(0x03000000, {0x2106});  // mov r1, #6
            cpuHarnessStartAt(0x03007FFE, true);
        } else {
            cpuHarnessPoke32(0x03007FFC, {0xE3A00005});
            cpuHarnessPoke32(0x03000000, {0xE3A01006});
            cpuHarnessStartAt(0x03007FFC, false);
        }
        s.lineCycles = 2;  // both in one slice
        cpuRunSlices(s, 1);
        EXPECT_EQ(s.reg[0], 5u);
        EXPECT_EQ(s.reg[1], 6u);
    }
}

TEST(CpuFetch, UnmappedRegionsFetchTheFillerWordAtEveryAddress) {
    for (bool thumb : {false, true}) {
        freshMachine();
        s.flags = 0x80000000;  // N set: the filler as ARM code (condition PL) never executes
        cpuHarnessStartAt(0x0F000000, thumb);
        s.lineCycles = 300;
        cpuRunSlices(s, 1);
        EXPECT_EQ(s.reg[15], 0x0F000000u + (thumb ? 2u : 4u) * (thumb ? 150u : 300u) + (thumb ? 2u : 4u));
        EXPECT_EQ(fillerWord, 0x544B5483u);
    }
}

TEST(CpuBlockSafety, InlinePushesIntoUnmappedRegionsWriteNothing) {
    freshMachine();
    cpuHarnessPoke32(Code, {0xE92D0003});  // stmdb sp!, {r0, r1}
    cpuHarnessPoke16(Code + 4, {0xB503, 0xC003});  // push {r0, r1, lr}; stmia r0!, {r0, r1}
    s.reg[13] = 0x0E000010;
    s.reg[0] = 0x01000000;
    s.reg[1] = 0x12345678;
    cpuHarnessStartAt(Code, false);
    cpuHarnessStep();
    EXPECT_EQ(s.reg[13], 0x0E000008u);
    cpuHarnessStartAt(Code + 4, true);
    cpuHarnessStep(2);
    EXPECT_EQ(s.reg[13], 0x0E000008u - 12);
    EXPECT_EQ(s.reg[0], 0x01000008u);
    EXPECT_EQ(fillerWord, 0x544B5483u);
}

TEST(CpuBlockSafety, InlineTransfersMapEveryWordThroughTheTable) {
    freshMachine();
    // A push from the start of IWRAM reaches the end of EWRAM, the region below.
    cpuHarnessPoke32(Code, {0xE92D0003});  // stmdb sp!, {r0, r1}
    s.reg[13] = 0x03000004;
    s.reg[0] = 0xAAAA0000;
    s.reg[1] = 0xBBBB1111;
    cpuHarnessStartAt(Code, false);
    cpuHarnessStep();
    EXPECT_EQ(cpuHarnessPeek32(0x03000000), 0xBBBB1111u);
    EXPECT_EQ(memLoadHost32(Ewram + 0x3FFFC), 0xAAAA0000u);
    // THUMB LDMIA across the end of IWRAM wraps to its start.
    cpuHarnessPoke32(0x03007FFC, {0x11111111});
    cpuHarnessPoke32(0x03000000, {0x22222222});
    cpuHarnessPoke16(Code, {0xC806});  // ldmia r0!, {r1, r2}
    s.reg[0] = 0x03007FFC;
    cpuHarnessStartAt(Code, true);
    cpuHarnessStep();
    EXPECT_EQ(s.reg[1], 0x11111111u);
    EXPECT_EQ(s.reg[2], 0x22222222u);
    EXPECT_EQ(s.reg[0], 0x03008004u);
}

TEST(CpuBlockSafety, PcRelativeLoadAtTheEndOfABufferStaysInside) {
    freshMachine();
    cpuHarnessPoke16(0x03007FFC, {0x4801});  // ldr r0, [pc, #4]: 0x03008004 is IWRAM word 1
    cpuHarnessPoke32(0x03000004, {0xFEEDBEEF});
    cpuHarnessStartAt(0x03007FFC, true);
    cpuHarnessStep();
    EXPECT_EQ(s.reg[0], 0xFEEDBEEFu);
}

TEST(CpuBranch, ThumbBranchThatExhaustsTheBudgetLeavesTheBetweenForm) {
    freshMachine();
    cpuHarnessPoke16(Code, {0xE002});  // b +4: target Code + 8
    cpuHarnessStartAt(Code, true);
    s.lineCycles = 3;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.reg[15], Code + 8 + 2);
    EXPECT_EQ(s.sliceCycles, 3);
}

TEST(CpuBranch, ArmJumpAndBlockLoadClearTheLowBitsInArmState) {
    freshMachine();
    cpuHarnessPoke32(Code, {0xE5910000 | (15 << 12), ArmNop});  // ldr pc, [r1]
    cpuHarnessPoke32(0x03001000, {Code + 0x103});
    s.reg[1] = 0x03001000;
    cpuHarnessStartAt(Code, false);
    cpuHarnessStep();
    EXPECT_EQ(s.reg[15], Code + 0x100 + 4);
    EXPECT_EQ(s.armState, 1);
    cpuHarnessPoke32(Code, {0xE8BD8010});  // ldmia sp!, {r4, pc}
    cpuHarnessPoke32(0x03001000, {44, Code + 0x203});
    s.reg[13] = 0x03001000;
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 5;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 5);
    EXPECT_EQ(s.reg[4], 44u);
    EXPECT_EQ(s.reg[13], 0x03001008u);
    EXPECT_EQ(s.reg[15], Code + 0x200 + 4);
    EXPECT_EQ(s.armState, 1);
}

TEST(CpuCondition, EveryConditionUnderEveryFlagCombination) {
    freshMachine();
    for (uint32_t c = 0; c < 16; ++c) {
        for (uint32_t f = 0; f < 16; ++f) {
            const bool n = f & 8, z = f & 4, cf = f & 2, v = f & 1;
            const bool expected[16] = {z, !z, cf, !cf, n, !n, v, !v, cf && !z, !cf || z, n == v, n != v,
                                       !z && n == v, z || n != v, true, false};
            cpuHarnessPoke32(Code, {(c << 28) | 0x03A00001});  // mov<c> r0, #1
            s.reg[0] = 0;
            s.flags = f << 28;
            cpuHarnessStartAt(Code, false);
            cpuHarnessStep();
            EXPECT_EQ(s.reg[0], expected[c] ? 1u : 0u) << "condition " << c << " flags " << f;
        }
    }
}

TEST(CpuSwi, HaltServiceEndsTheSliceInBothStates) {
    for (bool thumb : {false, true}) {
        freshMachine();
        if (thumb)
            cpuHarnessPoke16(Code, {0xDF02, 0x0000});  // swi 2
        else
            cpuHarnessPoke32(Code, {0xEF020000, ArmNop});  // swi 0x020000
        cpuHarnessStartAt(Code, thumb);
        s.lineCycles = 400;
        cpuRunSlices(s, 1);
        EXPECT_EQ(s.halted, 1) << thumb;
        EXPECT_EQ(s.sliceCycles, 400) << thumb;
        EXPECT_EQ(s.reg[15], Code + (thumb ? 4u : 8u)) << thumb;
    }
}

TEST(CpuSwi, ServiceRunAsBiosCodeTakesTheSwiException) {
    // ARM: 3 cycles, then the BIOS vector at 0x08.
    freshMachine();
    cpuHarnessPoke32(Code, {0xEF060000});  // swi 0x060000 (Div)
    cpuHarnessStartAt(Code, false);
    s.lineCycles = 3;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 3);
    EXPECT_EQ(s.mode, uint32_t(ModeSupervisor));
    EXPECT_EQ(s.reg[14], Code + 4);
    EXPECT_EQ(s.reg[15], 0x0Cu);
    // THUMB: no cycles; the ARM instruction at 0x08 (a branch to 0x28) follows at once.
    freshMachine();
    cpuHarnessPoke16(Code, {0xDF06});  // swi 6
    cpuHarnessStartAt(Code, true);
    s.lineCycles = 1;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 3);
    EXPECT_EQ(s.mode, uint32_t(ModeSupervisor));
    EXPECT_EQ(s.armState, 1);
    EXPECT_EQ(s.reg[14], Code + 2);
    EXPECT_EQ(s.reg[15], 0x28u + 4);
}

// The slice counters at the ends of what a state file may hold: the loop's
// arithmetic stays free of overflow (the sanitizer build checks), and even
// the extreme values of a 32-bit counter give no undefined arithmetic.
TEST(CpuSlice, CountersAtTheirExtremesKeepTheArithmeticWhole) {
    const struct {
        int32_t line, slice, timer;
    } cases[] = {
        {960, 1232, 0x4000000},
        {-1232, -1232, 0},
        {INT32_MIN, INT32_MAX, INT32_MAX},
        {INT32_MAX, INT32_MIN, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        freshMachine();
        fillArm(Code, 8, ArmNop);
        fillArm(Code + 32, 1, ArmLoop);
        cpuHarnessStartAt(Code, false);
        s.lineCycles = c.line;
        s.sliceCycles = c.slice;
        s.timerRunning[1] = 1;
        s.timerCycles[1] = c.timer;
        // A slice of the checked values is at most a line long.
        if (c.line <= 960 && c.line >= -1232) {
            cpuRunSlices(s, 1);
            EXPECT_LE(s.sliceCycles, 960 + 8);
            EXPECT_GE(s.lineCycles, -1232 - 8);
        } else {
            s.lineCycles = c.line < 0 ? c.line : -c.line;  // a slice due at once: one instruction
            cpuRunSlices(s, 1);
            EXPECT_EQ(s.sliceCycles, 1) << "one instruction's cycle consumed";
        }
    }
}
