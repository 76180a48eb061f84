// BIOS services with huge counts: within the bound they cost and do exactly
// what they always did; past it every unit is charged emulated time, a stop
// request ends the call, and no call runs on for more than about a second of
// emulated time. Cartridges that loop such calls keep their frames coming
// and stop when asked.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "bios/bios_fixture.h"
#include "bios/bios_work.h"
#include "support/cpu_harness.h"

namespace {

constexpr uint32_t Src = 0x02000000, Dst = 0x02010000, Scratch = 0x02030000;

// Run-length data of `size` bytes of 0x5A, in runs of 130.
void putRuns(uint32_t size) {
    memWrite32(Src, size << 8 | 0x30);
    for (uint32_t i = 0; i < size / 130 + 1; ++i) {
        memWrite8(Src + 4 + 2 * i, 0xFF);
        memWrite8(Src + 5 + 2 * i, 0x5A);
    }
}

// Bytes of 0x5A at Dst before the first other byte.
uint32_t bytesWritten(uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && memRead8(Dst + n) == 0x5A) ++n;
    return n;
}

void clearDestination(uint32_t size) {
    for (uint32_t i = 0; i < size; i += 4) memWrite32(Dst + i, 0);
}

using BiosWork = BiosTest;

// Every 8-byte entry of IWRAM (the sources of the affine calls) says scale 1.0, angle 0.
void fillAffineEntries() {
    for (uint32_t a = 0x03000000; a < 0x03008000; a += 8) {
        memWrite32(a, 0x01000100);
        memWrite32(a + 4, 0);
    }
}

TEST_F(BiosWork, WithinTheBoundNothingIsCharged) {
    putRuns(BiosFreeUnits);
    clearDestination(BiosFreeUnits + 64);
    call(0x14, Src, Dst);
    EXPECT_EQ(bytesWritten(BiosFreeUnits + 64), BiosFreeUnits);
    fillAffineEntries();
    call(0x0F, 0x03000000, Scratch, BiosFreeUnits, 0);
    EXPECT_EQ(memRead16(Scratch), 0x0100u);
    EXPECT_EQ(biosStallCycles, 0u);
}

TEST_F(BiosWork, PastTheBoundEveryUnitIsCharged) {
    putRuns(BiosFreeUnits + 10);
    clearDestination(BiosFreeUnits + 64);
    call(0x14, Src, Dst);
    EXPECT_EQ(bytesWritten(BiosFreeUnits + 64), BiosFreeUnits + 10);  // the result is whole
    EXPECT_EQ(biosStallCycles, 10 * BiosUnitCycles);
    fillAffineEntries();
    call(0x0F, 0x03000000, Scratch, BiosFreeUnits + 3, 0);
    EXPECT_EQ(memRead16(Scratch), 0x0100u);
    EXPECT_EQ(biosStallCycles, 13 * BiosUnitCycles);
}

TEST_F(BiosWork, AStopRequestEndsOnlyALongCall) {
    CpuState.stopRequest = 1;
    putRuns(BiosFreeUnits + 5000);
    clearDestination(BiosFreeUnits + 5064);
    // Within the bound the call is done whole, as if no stop were pending.
    call(0x14, Src | 0, Dst);
    const uint32_t whole = bytesWritten(BiosFreeUnits + 5064);
    CpuState.stopRequest = 0;
    // The stop is seen at the first check past the bound.
    EXPECT_EQ(whole, BiosFreeUnits + BiosStopCheckUnits - 1);
    EXPECT_EQ(biosStallCycles, (BiosStopCheckUnits - 1) * BiosUnitCycles);

    CpuState.stopRequest = 1;
    putRuns(1000);
    clearDestination(1100);
    call(0x14, Src, Dst);
    CpuState.stopRequest = 0;
    EXPECT_EQ(bytesWritten(1100), 1000u);
}

TEST_F(BiosWork, NoCallRunsOnForMoreThanASecondOfEmulatedTime) {
    fillAffineEntries();
    call(0x0F, 0x03000000, Scratch, 0x7FFFFFFF, 0);
    EXPECT_EQ(biosStallCycles, uint32_t(BiosMaxChargeCycles));
    EXPECT_EQ(biosWorkUnits, BiosFreeUnits + BiosMaxChargeCycles / BiosUnitCycles + 1);
}

// The cartridges that loop huge calls, run as the emulation thread runs them.
TEST(BiosWorkCart, LoopedHugeCallsKeepTheFramesComingAndStopWhenAsked) {
    for (const char* name : {"bios_huge_affine", "bios_huge_unpack"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(cpuHarnessLoadCart(name));
        // Each call is charged its time, about 60 frames: frames pass while
        // calls come back, and the interrupts wait until a call has ended.
        const uint64_t cycles = cpuHarnessRunFrames(130);
        EXPECT_GE(cycles, 130ull * CyclesPerFrame);
        EXPECT_GE(cpuHarnessResult(1), 2u) << "calls came back";
        EXPECT_GE(cpuHarnessResult(2), 2u) << "vertical blanks were taken";
        EXPECT_LE(cpuHarnessResult(2), cpuHarnessResult(1) + 1) << "one vertical blank at most per call";
        // A stop request is seen inside a call.
        for (int i = 0; i < 3; ++i) cpuHarnessRunThenStop(std::chrono::milliseconds(5));
    }
}

// Through the runner, with a bounded number of frames.
TEST(BiosWorkCart, TheRunnerEndsItsFrames) {
    for (const char* name : {"bios_huge_affine", "bios_huge_unpack"}) {
        const std::string command = "timeout 120 '" + std::string(KORVALINK_BINARY_DIR) + "/korvalink-run' '" +
                                    testRomPath(name) + "' --frames 3 > /dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << name << " (124: it did not end)";
    }
}

}  // namespace
