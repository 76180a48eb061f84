// Leaving forced blank restarts a line's drawing period at most once per
// line: a program that sets and clears forced blank in a loop still sees the
// lines and frames come on time.
#include <gtest/gtest.h>

#include "bus/io.h"
#include "bus/scanline.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

CpuStateRecord& S = CpuState;

TEST(LineRestart, OnlyTheFirstRestartOfALineCounts) {
    testMachineStart();  // forced blank after the reset, line 0's drawing period
    S.lineCycles = 500;
    ioWrite16(0x000, 0x0000);
    EXPECT_EQ(S.lineCycles, 960);
    // Once more in the same line: the line's end stays where it is.
    S.lineCycles = 300;
    ioWrite16(0x000, 0x0080);
    ioWrite16(0x000, 0x0000);
    EXPECT_EQ(S.lineCycles, 300);
    // Not in its horizontal blank either, which would draw the line again.
    S.lineCycles = 0;
    scanlineEvent();
    EXPECT_EQ(ioImageRead16(0x004) & 2, 2u);
    ioWrite16(0x000, 0x0080);
    ioWrite16(0x000, 0x0000);
    EXPECT_EQ(S.lineCycles, LineBlankCycles);
    EXPECT_EQ(ioImageRead16(0x004) & 2, 2u);
    // The next line may restart again.
    S.lineCycles = 0;
    scanlineEvent();
    EXPECT_EQ(ioImageRead16(0x006), 1u);
    S.lineCycles = 100;
    ioWrite16(0x000, 0x0080);
    ioWrite16(0x000, 0x0000);
    EXPECT_EQ(S.lineCycles, 960);
}

TEST(LineRestart, AResetAllowsARestartAgain) {
    testMachineStart();
    ioWrite16(0x000, 0x0000);
    ioWrite16(0x000, 0x0080);
    testMachineStart();
    S.lineCycles = 200;
    ioWrite16(0x000, 0x0000);
    EXPECT_EQ(S.lineCycles, 960);
}

TEST(LineRestart, ALoopOfForcedBlankKeepsTheFramesOnTime) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_blank_toggle"));
    cpuHarnessRunFrames(10);
    // The loop restarts every line at its start, so no line is longer than usual.
    EXPECT_EQ(cpuHarnessResult(1), 10u);
    // And the emulation thread's stop request is seen as usual.
    cpuHarnessRunThenStop(std::chrono::milliseconds(20));
    EXPECT_GE(cpuHarnessResult(1), 10u);
}

}  // namespace
