// Timers: prescaler counting across slice ends, overflow and reload,
// interrupts, count-up chains, stop mode.
#include <gtest/gtest.h>

#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "support/machine.h"

namespace {

CpuStateRecord& S = CpuState;

void startTimer(int n, uint32_t reload, uint32_t control) {
    ioWrite16(0x100 + 4 * n, reload);
    ioWrite16(0x102 + 4 * n, control);
}

// A slice end after a slice of the given length.
void sliceEnd(int32_t cycles) {
    S.sliceCycles = cycles;
    timerUpdate();
}

uint32_t counter(int n) { return ioImageRead16(0x100 + 4 * n); }

TEST(Timers, OverflowReloadsWithTheExcess) {
    testMachineStart();
    startTimer(0, 0xFF00, 0x00C0);  // prescaler 1, interrupt
    EXPECT_EQ(S.timerCycles[0], 256);
    sliceEnd(200);
    EXPECT_EQ(counter(0), 0xFFC8u);
    EXPECT_EQ(S.timerCycles[0], 56);
    EXPECT_EQ(S.regIF, 0u);
    sliceEnd(60);  // 4 cycles past the overflow
    EXPECT_EQ(counter(0), 0xFF04u);
    EXPECT_EQ(S.IoShadow[Shadow::TM0COUNT], 0xFF04u);
    EXPECT_EQ(S.timerCycles[0], 0xFC);
    EXPECT_EQ(S.regIF, 0x08u);
    EXPECT_EQ(ioImageRead16(0x202), 0x0008u);
}

TEST(Timers, ASliceLongerThanThePeriodKeepsTheCounterInItsRange) {
    // A store starts the timer early in a slice of 960 cycles: the slice is
    // not cut, so its end comes 3.75 periods of 256 cycles later. The
    // overflow is recognised once and the counter keeps its phase.
    testMachineStart();
    startTimer(0, 0xFF00, 0x00C0);
    sliceEnd(960);
    EXPECT_EQ(counter(0), 0xFF00u + 960 % 256);
    EXPECT_EQ(S.regIF, 0x08u);
    EXPECT_EQ(S.timerCycles[0], 64);
    // Prescaler 64 and a period of 3 ticks: 1100 cycles are 17 ticks and 12 cycles,
    // 5 periods and 2 ticks.
    startTimer(2, 0xFFFD, 0x0081);
    sliceEnd(1100);
    EXPECT_EQ(counter(2), 0xFFFFu);
    EXPECT_EQ(S.timerCycles[2], 64 - 12);
}

TEST(Timers, TimerZeroHasNoCountUpMode) {
    testMachineStart();
    startTimer(0, 0xFFF0, 0x00C4);  // count-up bit set: counts its prescaler all the same
    EXPECT_EQ(S.timerCycles[0], 16);
    sliceEnd(10);
    EXPECT_EQ(counter(0), 0xFFFAu);
    sliceEnd(6);
    EXPECT_EQ(counter(0), 0xFFF0u);
    EXPECT_EQ(S.regIF, 0x08u);
}

TEST(Timers, OverflowWithoutInterruptEnable) {
    testMachineStart();
    startTimer(2, 0xFFF0, 0x0080);
    sliceEnd(16);
    EXPECT_EQ(counter(2), 0xFFF0u);
    EXPECT_EQ(S.regIF, 0u);
    startTimer(3, 0xFFF0, 0x00C0);
    sliceEnd(16);
    EXPECT_EQ(S.regIF, 0x40u);  // timer 3 is IF bit 6
}

TEST(Timers, CyclesShortOfAPeriodCarryToTheNextSliceEnd) {
    struct CarryCase {
        uint32_t control;
        int32_t slice;
        int slices;
        uint32_t ticks;
    };
    const CarryCase cases[] = {
        {0x0083, 960, 16, 15},   // 15360 cycles at 1024 per tick
        {0x0083, 1000, 1, 0},    // short of one period
        {0x0081, 100, 64, 100},  // 6400 cycles at 64
        {0x0082, 300, 10, 11},   // 3000 cycles at 256: 11 ticks and 184 left
    };
    for (const CarryCase& c : cases) {
        testMachineStart();
        startTimer(1, 0x1000, c.control);
        for (int i = 0; i < c.slices; ++i) sliceEnd(c.slice);
        EXPECT_EQ(counter(1), 0x1000u + c.ticks) << std::hex << c.control;
        const uint32_t prescale = PrescalerTable[c.control & 3];
        const uint32_t left = static_cast<uint32_t>(c.slice * c.slices) - c.ticks * prescale;
        // The slice bound is the cycles of emulated time until the overflow.
        EXPECT_EQ(static_cast<uint32_t>(S.timerCycles[1]), (0x10000 - 0x1000 - c.ticks) * prescale - left);
    }
}

TEST(Timers, ASlowTimerOverflowsWhenItsCyclesSaySo) {
    testMachineStart();
    startTimer(0, 0xFFFE, 0x00C3);  // two ticks of 1024 cycles
    int32_t elapsed = 0;
    while (!(S.regIF & 0x08) && elapsed < 4000) {
        const int32_t slice = S.timerCycles[0] < 960 ? S.timerCycles[0] : 960;
        sliceEnd(slice);
        elapsed += slice;
    }
    EXPECT_EQ(elapsed, 2048);
    EXPECT_EQ(counter(0), 0xFFFEu);
}

TEST(Timers, CountUpStepsOnThePreviousTimersOverflow) {
    testMachineStart();
    startTimer(0, 0xFF00, 0x0080);
    startTimer(1, 0xFFFE, 0x00C4);  // count-up, interrupt
    EXPECT_EQ(S.timerCycles[1], S.timerCycles[0]);
    sliceEnd(100);
    EXPECT_EQ(counter(1), 0xFFFEu);
    sliceEnd(156);
    EXPECT_EQ(counter(1), 0xFFFFu);
    EXPECT_EQ(S.regIF, 0u);
    EXPECT_EQ(S.timerCycles[1], S.timerCycles[0]);
    sliceEnd(256);
    EXPECT_EQ(counter(1), 0xFFFEu);  // wrapped and reloaded
    EXPECT_EQ(S.regIF, 0x10u);
    EXPECT_EQ(S.timerCycles[1], 256);
}

TEST(Timers, ChainsOfCountUpTimers) {
    testMachineStart();
    startTimer(0, 0xFFFF, 0x0080);  // overflows every cycle
    startTimer(1, 0xFFFF, 0x0084);
    startTimer(2, 0xFFFF, 0x0084);
    startTimer(3, 0x0000, 0x00C4);
    sliceEnd(1);
    // Timer 0 wraps, so does 1, so does 2; timer 3 steps once.
    EXPECT_EQ(counter(1), 0xFFFFu);
    EXPECT_EQ(counter(2), 0xFFFFu);
    EXPECT_EQ(counter(3), 1u);
    EXPECT_EQ(S.regIF, 0u);
}

TEST(Timers, ACountUpTimerAfterAStoppedTimerNeverSteps) {
    testMachineStart();
    startTimer(2, 0x0010, 0x0084);
    for (int i = 0; i < 10; ++i) sliceEnd(960);
    EXPECT_EQ(counter(2), 0x0010u);
    EXPECT_EQ(S.timerCycles[2], 960);
}

TEST(Timers, RewritingTheControlOfARunningTimerKeepsItsCount) {
    testMachineStart();
    startTimer(0, 0x8000, 0x0080);
    sliceEnd(500);
    ioWrite16(0x102, 0x0080);
    EXPECT_EQ(counter(0), 0x8000u + 500);
    sliceEnd(10);
    EXPECT_EQ(counter(0), 0x8000u + 510);
}

TEST(Timers, AStoppedTimerKeepsItsValueAndRestartsFromTheReload) {
    testMachineStart();
    startTimer(0, 0x4000, 0x0080);
    sliceEnd(100);
    ioWrite16(0x102, 0x0000);
    sliceEnd(100);
    EXPECT_EQ(counter(0), 0x4064u);
    EXPECT_EQ(S.timerRunning[0], 0);
    ioWrite16(0x102, 0x0080);
    EXPECT_EQ(counter(0), 0x4000u);
}

TEST(Timers, NothingCountsInStopMode) {
    testMachineStart();
    startTimer(0, 0xFFF0, 0x00C0);
    S.stopped = 1;
    sliceEnd(100);
    EXPECT_EQ(counter(0), 0xFFF0u);
    EXPECT_EQ(S.regIF, 0u);
    S.stopped = 0;
    sliceEnd(100);
    EXPECT_EQ(S.regIF, 0x08u);
}

}  // namespace
