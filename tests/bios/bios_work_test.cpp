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

// The calls of one frame share the allowance; each call takes one unit of it.
TEST_F(BiosWork, WithinTheFramesAllowanceNothingIsCharged) {
    constexpr uint32_t Half = BiosFreeUnits / 2 - 1;
    putRuns(Half);
    clearDestination(Half + 64);
    fillAffineEntries();
    call(0x14, Src, Dst);
    call(0x0F, 0x03000000, Scratch, Half, 0);
    EXPECT_EQ(bytesWritten(Half + 64), Half);
    EXPECT_EQ(memRead16(Scratch), 0x0100u);
    EXPECT_EQ(biosWorkUnits, BiosFreeUnits);
    EXPECT_EQ(biosStallCycles, 0u);
    // A new frame, a new allowance.
    biosWorkNewFrame();
    call(0x0F, 0x03000000, Scratch, BiosFreeUnits - 1, 0);
    EXPECT_EQ(biosStallCycles, 0u);
}

TEST_F(BiosWork, PastTheAllowanceEveryUnitIsCharged) {
    putRuns(BiosFreeUnits - 1 + 10);
    clearDestination(BiosFreeUnits + 64);
    call(0x14, Src, Dst);
    EXPECT_EQ(bytesWritten(BiosFreeUnits + 64), BiosFreeUnits - 1 + 10);  // the result is whole
    EXPECT_EQ(biosStallCycles, 10 * BiosUnitCycles);
    // The next calls of the frame pay for every unit, their own one included.
    fillAffineEntries();
    call(0x0F, 0x03000000, Scratch, 3, 0);
    EXPECT_EQ(memRead16(Scratch), 0x0100u);
    EXPECT_EQ(biosStallCycles, 14 * BiosUnitCycles);
    call(0x08, 0x10000);  // Sqrt: one unit
    EXPECT_EQ(CpuState.reg[0], 0x100u);
    EXPECT_EQ(biosStallCycles, 15 * BiosUnitCycles);
}

// Every service counts, those that were never charged before among them.
TEST_F(BiosWork, EveryServiceTakesItsShareOfTheAllowance) {
    const struct {
        const char* what;
        uint32_t number, r0, r1, r2;
        uint32_t units;  // the call's unit included
    } cases[] = {
        {"CpuSet, 16-bit units", 0x0B, 0x02000000, 0x02020000, 0x1FFFFF, 0x10000},
        {"CpuSet, 32-bit units", 0x0B, 0x02000000, 0x02010000, 0x041FFFFF, 0x10000},
        {"CpuFastSet", 0x0C, 0x02000000, 0x02010000, 0x1FFFFF, 0x10001},
        {"RegisterRamReset of everything", 0x01, 0xFF, 0, 0, 1 + 256 + 31 + 1 + 96 + 1 + 3},
        {"Sqrt", 0x08, 4, 0, 0, 1},
        {"a number without a function", 0x2F, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        biosWorkNewFrame();
        call(c.number, c.r0, c.r1, c.r2);
        EXPECT_EQ(biosWorkUnits, c.units);
    }
    // BitUnPack: a unit for every source byte.
    biosWorkNewFrame();
    poke16(Scratch, 1000);
    poke(Scratch + 2, {8, 8});
    poke32(Scratch + 4, 0);
    call(0x10, Src, Dst, Scratch);
    EXPECT_EQ(biosWorkUnits, 1001u);
}

TEST_F(BiosWork, AStopRequestEndsOnlyALongCall) {
    CpuState.stopRequest = 1;
    putRuns(BiosFreeUnits + 5000);
    clearDestination(BiosFreeUnits + 5064);
    // Within the allowance the call is done whole, as if no stop were pending.
    call(0x14, Src | 0, Dst);
    const uint32_t whole = bytesWritten(BiosFreeUnits + 5064);
    CpuState.stopRequest = 0;
    // The stop is seen at the first check past the allowance (the call's own unit came first).
    EXPECT_EQ(whole, BiosFreeUnits + BiosStopCheckUnits - 2);
    EXPECT_EQ(biosStallCycles, (BiosStopCheckUnits - 1) * BiosUnitCycles);

    biosWorkNewFrame();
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
    // The next call of the frame, however small, can run no longer either:
    // its charge starts again, the frame's allowance does not.
    const uint32_t stalled = biosStallCycles;
    call(0x0F, 0x03000000, Scratch, 2, 0);
    EXPECT_EQ(biosStallCycles, stalled + 3 * BiosUnitCycles);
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

// Every service in turn, each just under the allowance: a frame holds the
// allowance and as many charged units as its cycles pay for, so 60 frames
// hold a handful of rounds (each about 880,000 units), where an allowance of
// each call's own let thousands of rounds into one frame.
TEST(BiosWorkCart, ManyCallsJustUnderTheAllowanceShareOneAFrame) {
    ASSERT_TRUE(cpuHarnessLoadCart("bios_allowance"));
    constexpr uint64_t Frames = 60;
    const uint64_t cycles = cpuHarnessRunFrames(Frames);
    EXPECT_GE(cycles, Frames * CyclesPerFrame);
    const uint64_t roundUnits = 880000;
    const uint64_t mostUnits = Frames * (uint64_t(BiosFreeUnits) + uint64_t(CyclesPerFrame) / BiosUnitCycles) + roundUnits;
    EXPECT_GE(cpuHarnessResult(1), 2u) << "rounds came back";
    EXPECT_LE(cpuHarnessResult(1), mostUnits / roundUnits + 1);
    EXPECT_GE(cpuHarnessResult(2), Frames - 5) << "the vertical blanks keep coming";
    for (int i = 0; i < 3; ++i) cpuHarnessRunThenStop(std::chrono::milliseconds(5));
}

// Through the runner, with a bounded number of frames (the calls just under
// the allowance took seconds a frame when each call had its own).
TEST(BiosWorkCart, TheRunnerEndsItsFrames) {
    const struct {
        const char* name;
        int frames;
    } runs[] = {{"bios_huge_affine", 3}, {"bios_huge_unpack", 3}, {"bios_allowance", 60}};
    for (const auto& run : runs) {
        const std::string command = "timeout 120 '" + std::string(KORVALINK_BINARY_DIR) + "/korvalink-run' '" +
                                    testRomPath(run.name) + "' --frames " + std::to_string(run.frames) + " > /dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << run.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << run.name << " (124: it did not end)";
    }
}

}  // namespace
