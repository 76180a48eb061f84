// The services that run as emulated code of the built-in BIOS, end to end:
// test cartridges call Div, DivArm, VBlankIntrWait and IntrWait on the real
// interpreter, scanline clock and interrupts.
#include <gtest/gtest.h>

#include <atomic>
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
