#include <gtest/gtest.h>

#include "bus/memory.h"
#include "support/machine.h"

TEST(MemoryMap, ResetPutsBuiltinBiosAtZero) {
    testMachineStart();
    EXPECT_EQ(memFastRead32(0x00000000), 0xEA000006u);
}
