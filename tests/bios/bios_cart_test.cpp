// The services that run as emulated code of the built-in BIOS, end to end:
// test cartridges call Div, DivArm, VBlankIntrWait and IntrWait on the real
// interpreter, scanline clock and interrupts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

struct DivCase {
    int32_t num, den;
    uint32_t quotient, remainder, magnitude;
};

// Worked out by hand; a zero divisor gives |quotient| 0xFFFFFFFF with the
// dividend as remainder, and the quotient's sign is that of num XOR den.
const DivCase DivCases[] = {
    {100, 7, 14, 2, 14},
    {-100, 7, uint32_t(-14), uint32_t(-2), 14},
    {100, -7, uint32_t(-14), 2, 14},
    {-100, -7, 14, uint32_t(-2), 14},
    {7, 100, 0, 7, 0},
    {INT32_MIN, 1, 0x80000000, 0, 0x80000000},
    {0x7FFFFFFF, 0x10000, 0x7FFF, 0xFFFF, 0x7FFF},
    {5, 0, 0xFFFFFFFF, 5, 0xFFFFFFFF},
    {-5, 0, 1, uint32_t(-5), 0xFFFFFFFF},
    {1, 0, 0xFFFFFFFF, 1, 0xFFFFFFFF},
    {0, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF},
};

}  // namespace

TEST(BiosCart, DivAndDivArmInBothStates) {
    ASSERT_TRUE(cpuHarnessLoadCart("bios_div"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(4 * CyclesPerFrame));
    const char* groups[] = {"ARM Div", "ARM DivArm", "ARM Div, small comment", "THUMB Div", "THUMB DivArm"};
    uint32_t index = 4;
    for (int g = 0; g < 5; ++g) {
        for (const DivCase& c : DivCases) {
            SCOPED_TRACE(testing::Message() << groups[g] << ": " << c.num << " / " << c.den);
            EXPECT_EQ(cpuHarnessResult(index), c.quotient);
            EXPECT_EQ(cpuHarnessResult(index + 1), c.remainder);
            EXPECT_EQ(cpuHarnessResult(index + 2), c.magnitude);
            EXPECT_EQ(cpuHarnessResult(index + 3), 0x60000000u);  // flags kept, no register lost
            index += 4;
        }
    }
    // Back in the cartridge in System mode, with the BIOS stacks as they were.
    EXPECT_EQ(CpuState.mode, ModeSystem);
    EXPECT_EQ(CpuState.r13Svc, 0x03007FE0u);
}

TEST(BiosCart, InterruptWaitsUnderARealHandler) {
    ASSERT_TRUE(cpuHarnessLoadCart("bios_wait"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(16 * CyclesPerFrame));
    // Each wait: line it returned on, VBlank and VCount interrupts during it.
    struct Wait {
        const char* what;
        uint32_t line, vblanks, vcounts;
    };
    const Wait waits[] = {
        {"VBlankIntrWait 2", 160, 1, 1},
        {"VBlankIntrWait 3", 160, 1, 1},
        {"VBlankIntrWait 4", 160, 1, 1},
        {"VBlankIntrWait dropping a stale VBlank flag", 160, 1, 1},
        {"IntrWait dropping a stale VBlank flag", 160, 1, 1},
        {"IntrWait keeping a stale VBlank flag", 100, 0, 1},
        {"IntrWait for VCount", 100, 1, 1},
        {"IntrWait for either", 160, 1, 0},
    };
    EXPECT_EQ(cpuHarnessResult(1), 160u);  // the first wait starts anywhere in the frame
    EXPECT_EQ(cpuHarnessResult(2), 1u);
    uint32_t index = 4;
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(cpuHarnessResult(index), w.line);
        EXPECT_EQ(cpuHarnessResult(index + 1), w.vblanks);
        EXPECT_EQ(cpuHarnessResult(index + 2), w.vcounts);
        index += 3;
    }
    EXPECT_EQ(cpuHarnessResult(index), 4u);  // check flags after the stale-flag wait: VCount's only
    EXPECT_EQ(cpuHarnessResult(index + 1), 0x44u + 0x55 + 0x66 + 0x77);  // r4 to r7 kept
    EXPECT_EQ(cpuHarnessResult(index + 2), 1u);                          // IME back on
}

TEST(BiosCart, DivInsideTheInterruptHandlerDuringAWait) {
    ASSERT_TRUE(cpuHarnessLoadCart("bios_nested"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(4 * CyclesPerFrame));
    EXPECT_EQ(cpuHarnessResult(1), 14u);
    EXPECT_EQ(cpuHarnessResult(2), 2u);
    EXPECT_EQ(cpuHarnessResult(3), 1u);
    // Back in System mode with interrupts on, the caller's Z and C and the
    // F bit the reset set; the System stack as before the wait.
    EXPECT_EQ(cpuHarnessResult(4), 0x6000005Fu);
    EXPECT_EQ(cpuHarnessResult(5), 0u);
}

namespace {

// Calls the image's routine at `address` in ARM state as a program jumping
// into the BIOS would, returning to a loop in EWRAM; r0 when it got there.
uint32_t callBiosRoutine(uint32_t address, uint32_t r0) {
    testMachineStart();
    cpuHarnessPoke32(0x02000000, {0xEAFFFFFE});  // b .
    CpuState.reg[0] = r0;
    CpuState.reg[14] = 0x02000000;
    cpuHarnessStartAt(address, false);
    cpuHarnessRunCycles(20000);
    EXPECT_EQ(CpuState.reg[15], 0x02000004u) << "not back at the caller";
    return CpuState.reg[0];
}

}  // namespace

// Sqrt is done directly, so no SWI reaches its routine, but it is part of
// the image; ArcTan's routine is what function 9 runs (see the cartridge below).
TEST(BiosImage, SqrtRoutineGivesTheIntegerRoot) {
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {15, 3}, {16, 4}, {99, 9}, {100, 10},
                          {0x10000, 0x100}, {1000000, 1000}, {123456789, 11111}, {0x7FFFFFFF, 46340},
                          {0x80000000, 46340}, {0xFFFE0000, 0xFFFE}, {0xFFFE0001, 0xFFFF}, {0xFFFFFFFF, 0xFFFF}};
    for (const Case& c : cases) EXPECT_EQ(callBiosRoutine(0x00FC, c.in), c.out) << std::hex << c.in;
}

TEST(BiosImage, ArcTanRoutineFollowsItsPolynomial) {
    // r0 in 1.14 fixed point; the result approximates atan(r0) / pi x 0x8000
    // (tan 45 degrees = 0x4000 gives 0x2000; atan(0.5) = 4836.02, atan(0.25)
    // = 2555.22, atan(0.125) = 1297.07), the steps worked through separately.
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {{0, 0},          {1, 0},          {0x4000, 0x2000}, {0xFFFFC000, 0xFFFFE000},
                          {0x2000, 0x12E4}, {0xFFFFE000, 0xFFFFED1C}, {0x1000, 0x09FB}, {0x0800, 0x0511},
                          {0xC000, 0xFFFFC360}};  // 0xC000 squared has bit 31 set: arithmetic shifts
    for (const Case& c : cases) EXPECT_EQ(callBiosRoutine(0x0168, c.in), c.out) << std::hex << c.in;
}

TEST(BiosCart, ArcTanFromRunningCodeRunsTheImagesRoutine) {
    ASSERT_TRUE(cpuHarnessLoadCart("bios_arctan"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(2 * CyclesPerFrame));
    // Worked values of the series: atan(x) / pi x 0x8000 for x in 1.14 fixed
    // point, within 1 of the true angle up to 45 degrees (0x4000 -> 0x2000,
    // 0.5 -> 4836.02, 0.25 -> 2555.22, 0.75 -> 6711.96, 0.125 -> 1297.07);
    // past 45 degrees the series falls short (1.5 -> 8988 for 10250.9).
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {{0, 0},         {1, 0},          {0x4000, 0x2000}, {0xFFFFC000, 0xFFFFE000},
                          {0x2000, 0x12E4}, {0xFFFFE000, 0xFFFFED1C}, {0x1000, 0x09FB}, {0x3000, 0x1A37},
                          {0x0800, 0x0511}, {0x6000, 0x231C}};
    const uint32_t n = sizeof cases / sizeof cases[0];
    for (uint32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << "input 0x" << cases[i].in);
        EXPECT_EQ(cpuHarnessResult(4 + i), cases[i].out) << "ARM";
        EXPECT_EQ(cpuHarnessResult(4 + n + i), cases[i].out) << "THUMB";
    }
    EXPECT_EQ(cpuHarnessResult(1), 0u);  // no register lost
    EXPECT_EQ(cpuHarnessResult(2) & 0x3F, 0x1Fu);  // back in System mode, ARM state
}

TEST(BiosCart, StuckInBiosCodeStillTakesInterruptsAndStops) {
    const char* ways[] = {"waiting for a flag that never comes", "spinning in the BIOS's endless loop"};
    for (uint32_t way = 0; way < 2; ++way) {
        SCOPED_TRACE(ways[way]);
        ASSERT_TRUE(cpuHarnessLoadCart("bios_stuck"));
        cpuHarnessPoke32(CartResults + 8, {way});
        // Until a few frames have passed, run and stop again: each stop must work.
        int rounds = 0;
        while (cpuHarnessResult(1) < 3 && rounds < 200) {
            cpuHarnessRunThenStop(std::chrono::milliseconds(20));
            ++rounds;
        }
        EXPECT_GE(cpuHarnessResult(1), 3u);  // interrupts are taken inside the BIOS code
        EXPECT_NE(cpuHarnessResult(0), CartDone);
    }
}

TEST(BiosCart, DirectFunctionsFromRunningCode) {
    ASSERT_TRUE(cpuHarnessLoadCart("bios_direct"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(4 * CyclesPerFrame));
    EXPECT_EQ(cpuHarnessResult(1), 0x100u);
    EXPECT_EQ(cpuHarnessResult(2), 0x3FFFu);  // the whole registers, as the console answers
    EXPECT_EQ(cpuHarnessResult(3), 1000u);
    EXPECT_EQ(cpuHarnessResult(4), 160u);  // Halt ended by the VBlank interrupt
    EXPECT_EQ(cpuHarnessResult(5), 1u);
    // After SoftReset: System mode, ARM, interrupts off, F clear (Z and C
    // are the marker comparison's); the stack reset, the top of IWRAM
    // cleared, the other registers kept, lr 0.
    EXPECT_EQ(cpuHarnessResult(6), 0x6000009Fu);
    EXPECT_EQ(cpuHarnessResult(7), 0x03007F00u);
    EXPECT_EQ(cpuHarnessResult(8), 0u);
    EXPECT_EQ(cpuHarnessResult(9), 0x5555u);
    EXPECT_EQ(cpuHarnessResult(10), 0u);
}
