// Test cartridges that use the devices as games do: polling DISPSTAT,
// interrupt handlers reached through the CPU and the BIOS vector, the
// EEPROM spoken to through DMA, the debug-print port and the memory control
// word above the registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/memory.h"
#include "frontend/debug_log.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

TEST(IoCartridges, WaitingForTheVerticalBlankByPollingDispstat) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_poll"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(14ull * CyclesPerFrame));
    EXPECT_EQ(cpuHarnessResult(1), 12u);
    EXPECT_EQ(cpuHarnessResult(2), 227u);  // the vertical blank runs to line 227
    EXPECT_EQ(cpuHarnessResult(3), 160u);  // a horizontal blank in every visible line
    EXPECT_EQ(cpuHarnessResult(4), 160u);
    for (uint32_t f = 1; f <= 12; ++f) EXPECT_EQ(cpuHarnessResult(8 + f), 0x03FF00A0u) << "frame " << f;
}

TEST(IoCartridges, TheFirstVerticalBlankComesAfter160Lines) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_poll"));
    // Line 160 begins 160 lines after the reset; the frame count is 0 before, 1 after.
    cpuHarnessRunCycles(160 * 1232 - 2000);
    EXPECT_EQ(cpuHarnessResult(9), 0u);
    cpuHarnessRunCycles(4000);
    EXPECT_EQ(cpuHarnessResult(9), 0x03FF00A0u);
}

TEST(IoCartridges, WaitingForTheVerticalBlankByAnInterruptHandler) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_irq"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(16ull * CyclesPerFrame));
    EXPECT_EQ(cpuHarnessResult(1), 8u);
    EXPECT_EQ(cpuHarnessResult(2), 8u);  // line 80 comes once before each vertical blank
    EXPECT_EQ(cpuHarnessResult(5), 160u);
    EXPECT_EQ(cpuHarnessResult(6), 80u);
    // Timer 0 overflows eight times a frame; timer 1 counts the same overflows.
    EXPECT_GE(cpuHarnessResult(3), 63u);
    EXPECT_LE(cpuHarnessResult(3), 64u);
    EXPECT_EQ(cpuHarnessResult(4), cpuHarnessResult(3));
    EXPECT_EQ(cpuHarnessResult(7), 1u);
    // The halted CPU woke at interrupts only (a halt that did not halt would loop millions of times).
    EXPECT_GE(cpuHarnessResult(9), 8u);
    EXPECT_LE(cpuHarnessResult(9), 8u + 8u + 64u + 1u);
}

TEST(IoCartridges, AnImeStoreThatMakesAnInterruptAcceptableIsTakenAtOnce) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_irq"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(16ull * CyclesPerFrame));
    EXPECT_EQ(cpuHarnessResult(8), 1u);
}

TEST(IoCartridges, WaitingForTheVerticalBlankInTheBiosWait) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_irq"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(16ull * CyclesPerFrame));
    EXPECT_EQ(cpuHarnessResult(10), 4u);  // one vertical blank per wait
    EXPECT_EQ(cpuHarnessResult(11), 160u);
}

TEST(IoCartridges, EepromThroughDma) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_eeprom"));
    const uint8_t block9[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
    std::memcpy(EepromBuffer + 8 * 9, block9, 8);
    std::memset(EepromBuffer + 8 * 5, 0, 8);
    ASSERT_TRUE(cpuHarnessRunUntilDone(4ull * CyclesPerFrame));
    EXPECT_EQ(cpuHarnessResult(1), 1u);
    EXPECT_EQ(cpuHarnessResult(2), 0x8142A55Au);
    EXPECT_EQ(cpuHarnessResult(3), 0x0FF01234u);
    EXPECT_EQ(cpuHarnessResult(4), 0xDEADBEEFu);
    EXPECT_EQ(cpuHarnessResult(5), 0x01234567u);
    EXPECT_EQ(cpuHarnessResult(6), 0u);
    const uint8_t block5[8] = {0x81, 0x42, 0xA5, 0x5A, 0x0F, 0xF0, 0x12, 0x34};
    EXPECT_EQ(std::memcmp(EepromBuffer + 8 * 5, block5, 8), 0);
}

TEST(IoCartridges, DebugPrintReachesTheLogAndLeavesTheInterruptRegistersAlone) {
    const std::string log = testScratchDir("io-debug-print") + "/gbaDebug.txt";
    ASSERT_TRUE(debugLogOpenAt(log));
    ASSERT_TRUE(cpuHarnessLoadCart("io_debug_print"));
    const bool done = cpuHarnessRunUntilDone(10ull * CyclesPerFrame);
    debugLogClose();
    ASSERT_TRUE(done);
    EXPECT_EQ(cpuHarnessResult(1), 0u);
    EXPECT_EQ(cpuHarnessResult(3), 0x1DEAu);
    EXPECT_EQ(cpuHarnessResult(4), 1u);  // IE
    EXPECT_EQ(cpuHarnessResult(5), 4u);  // the VCount request still pending in IF
    EXPECT_EQ(cpuHarnessResult(6), 1u);  // IME
    EXPECT_EQ(cpuHarnessResult(7), 0u);  // the text is cleared by the print
    EXPECT_EQ(cpuHarnessResult(8), 3u);  // every BIOS wait returned
    EXPECT_GE(cpuHarnessResult(2), 3u);
    EXPECT_EQ(cpuHarnessResult(9), 0u);
    const std::vector<uint8_t> text = testReadFile(log);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "[INFO] Hello from the cartridge\n[WARN] two\n[WARN] lines\n");
}

TEST(IoCartridges, TheMemoryControlWordLeavesTheDisplayAlone) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_memcnt"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(2ull * CyclesPerFrame));
    EXPECT_EQ(cpuHarnessResult(1), 0u);
    EXPECT_EQ(cpuHarnessResult(2), 0x0E000020u);
    EXPECT_EQ(cpuHarnessResult(3), 0x00000403u);
    EXPECT_EQ(cpuHarnessResult(4), 0x00000403u);
    EXPECT_EQ(cpuHarnessResult(5), 0u);
    EXPECT_EQ(cpuHarnessResult(6), 0x0D20u);
    EXPECT_EQ(CpuState.IoShadow[Shadow::DISPCNT], 0x0403u);
}

}  // namespace
