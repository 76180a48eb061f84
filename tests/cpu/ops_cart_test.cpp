// The instruction table of the cpu_ops cartridge: every case compares its
// registers, flags and scratch words with the values written beside it.
#include <gtest/gtest.h>

#include "support/cpu_harness.h"

TEST(CpuOpsCart, EveryCaseMatches) {
    ASSERT_TRUE(cpuHarnessLoadCart("cpu_ops"));
    ASSERT_TRUE(cpuHarnessRunUntilDone());
    EXPECT_GT(cpuHarnessResult(2), 150u);
    const uint32_t fails = cpuHarnessResult(1);
    EXPECT_EQ(fails, 0u);
    for (uint32_t i = 0; i < fails && i < 16; ++i) {
        const uint32_t b = 4 + 8 * i;
        ADD_FAILURE() << "case " << cpuHarnessResult(b) << std::hex << ": r0=" << cpuHarnessResult(b + 1)
                      << " r1=" << cpuHarnessResult(b + 2) << " r2=" << cpuHarnessResult(b + 3)
                      << " nzcv=" << cpuHarnessResult(b + 4) << " scratch=" << cpuHarnessResult(b + 5) << ","
                      << cpuHarnessResult(b + 6);
    }
}
