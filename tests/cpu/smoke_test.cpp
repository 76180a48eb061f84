/*
 * Loads and runs one cartridge; if either fails, its result goes unread.
 */
#include <gtest/gtest.h>

#include "support/cpu_harness.h"

TEST(CpuRun, SmokeCartridgeFinishes) {
    ASSERT_TRUE(cpuHarnessLoadCart("smoke"));
    ASSERT_TRUE(cpuHarnessRunUntilDone());
    EXPECT_EQ(cpuHarnessResult(1), 0x12345678u);
}
