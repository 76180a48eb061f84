// Translated code across state loads: a load keeps the blocks whose code the
// state leaves as it was (nothing is translated again) and drops the blocks
// whose words the state, the reset's entry patch or a moved ROM mirror
// changed, so that the code run after the load is the loaded code, exactly
// as the interpreter runs it.
#include "cpu/recompiler/recomp.h"

// Built only where the recompiler is (x86-64, not the portable build).
#if KORVALINK_RECOMPILER
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "frontend/save_state.h"
#include "support/cpu_harness.h"
#include "support/machine.h"
#include "support/machine_image.h"

namespace {

std::vector<uint8_t> saveImage() {
    std::vector<uint8_t> out(StateFileSize);
    stateBuildImage(out.data());
    return out;
}

// Restores an image and runs slices on an engine; returns the machine after.
MachineImage restoreAndRun(const std::vector<uint8_t>& image, CpuEngine engine, uint32_t slices) {
    EXPECT_TRUE(stateRestoreImage(image.data(), image.size()));
    cpuEngine = engine;
    cpuHarnessRunSlices(slices);
    return machineCapture();
}

class EngineRestore : public testing::Test {
protected:
    void SetUp() override {
        engineBefore = cpuEngine;
        recompCheckClear();
    }
    void TearDown() override {
        cpuEngine = engineBefore;
        patchCartEntry = 0;
        EXPECT_EQ(recompCheckReport(), "");
        recompCheckClear();
    }
    uint8_t engineBefore = 0;
};

struct EngineCase {
    const char* name;
    CpuEngine engine;
};
const EngineCase Engines[] = {{"recompiler", CpuRecompiler}, {"check", CpuCheck}};

// ---- Code the state leaves as it was ----

using StateLoadKeeps = EngineRestore;

// A state saved after 30 frames, loaded after 20 more: the same 20 frames
// run again without a block translated or a flush, to the same machine.
TEST_F(StateLoadKeeps, TheBlocksOfCodeTheStateLeftAsItWas) {
    for (const char* cart : {"demo", "cpu_ram_code", "rewind_busy"}) {
        for (const EngineCase& e : Engines) {
            SCOPED_TRACE(std::string(cart) + " " + e.name);
            machineClearKept();
            ASSERT_TRUE(cpuHarnessLoadCart(cart));
            cpuEngine = e.engine;
            cpuHarnessRunFrames(30);
            const std::vector<uint8_t> image = saveImage();
            cpuHarnessRunFrames(20);
            const MachineImage after = machineCapture();
            const uint64_t translated = recompStats.blocksTranslated, flushes = recompStats.flushes;
            const uint64_t run = recompStats.blocksRun;
            ASSERT_TRUE(stateRestoreImage(image.data(), image.size()));
            cpuHarnessRunFrames(20);
            EXPECT_GT(recompStats.blocksRun, run);
            EXPECT_EQ(recompStats.blocksTranslated, translated);
            EXPECT_EQ(recompStats.flushes, flushes);
            EXPECT_EQ(machineDifference(after, machineCapture()), "");
        }
    }
}

// ---- Code the state changed ----

constexpr uint32_t ArmLoopBack = 0xEAFFFFFD;  // b to the instruction before

// Words placed at an address: those of the program run first (a) and those
// of the state loaded over its translated blocks (b).
struct Piece {
    uint32_t address;
    std::vector<uint32_t> a, b;
};

struct ChangedCodeCase {
    const char* what;
    uint32_t start;
    bool thumb;
    std::vector<Piece> pieces;
};

// THUMB: add r0, #1 (or #3), then b back to it, as one word.
constexpr uint32_t ThumbAddOne = 0xE7FD3001, ThumbAddThree = 0xE7FD3003;

const ChangedCodeCase ChangedCodeCases[] = {
    {"arm_iwram", 0x03000000, false, {{0x03000000, {0xE2800001, ArmLoopBack}, {0xE2800003, ArmLoopBack}}}},
    {"thumb_ewram", 0x02000100, true, {{0x02000100, {ThumbAddOne}, {ThumbAddThree}}}},
    {"thumb_vram", 0x06000000, true, {{0x06000000, {ThumbAddOne}, {ThumbAddThree}}}},
    // One block over two pages, changed in its second page only.
    {"across_pages", 0x030000F8, false,
     {{0x030000F8, {0xE2800001, 0xE2811001, 0xE2822001, 0xEAFFFFFB}, {0xE2800001, 0xE2811001, 0xE2822003, 0xEAFFFFFB}}}},
    // A kept block chained to a changed one on another page.
    {"chained", 0x03000000, false,
     {{0x03000000, {0xE2800001, 0xEA0000FD}, {0xE2800001, 0xEA0000FD}},
      {0x03000400, {0xE2811001, 0xEAFFFEFD}, {0xE2811005, 0xEAFFFEFD}}}},
};

void PrintTo(const ChangedCodeCase& c, std::ostream* out) { *out << c.what; }

void placeProgram(const ChangedCodeCase& c, bool second) {
    machineClearKept();
    resetMachine();
    for (const Piece& p : c.pieces) cpuHarnessPoke32(p.address, second ? p.b : p.a);
    cpuHarnessStartAt(c.start, c.thumb);
}

class StateLoadDrops : public EngineRestore, public testing::WithParamInterface<ChangedCodeCase> {};

// The state's program (b) is saved; program a is translated at the same
// addresses; the state loaded then runs b, as the interpreter runs it.
TEST_P(StateLoadDrops, TheBlocksOfCodeTheStateChanged) {
    const ChangedCodeCase& c = GetParam();
    testMachineStart();
    for (const EngineCase& e : Engines) {
        SCOPED_TRACE(e.name);
        placeProgram(c, true);
        cpuEngine = CpuInterpreter;
        cpuHarnessRunSlices(3);
        const std::vector<uint8_t> image = saveImage();
        const MachineImage loaded = machineCapture();

        placeProgram(c, false);
        cpuEngine = e.engine;
        const uint64_t run = recompStats.blocksRun;
        cpuHarnessRunSlices(40);
        ASSERT_GT(recompStats.blocksRun, run);
        const uint64_t invalidations = recompStats.invalidations;
        const MachineImage translated = restoreAndRun(image, e.engine, 40);
        EXPECT_GT(recompStats.invalidations, invalidations);
        const MachineImage reference = restoreAndRun(image, CpuInterpreter, 40);
        EXPECT_NE(machineDifference(loaded, reference), "") << "the program did not run";
        EXPECT_EQ(machineDifference(reference, translated), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, StateLoadDrops, testing::ValuesIn(ChangedCodeCases),
                         [](const testing::TestParamInfo<ChangedCodeCase>& info) { return std::string(info.param.what); });

using StateLoadRom = EngineRestore;

// The entry patch switched on after the entry was translated: the load's
// reset writes the branch over the ROM's first word, which then runs.
TEST_F(StateLoadRom, TheEntryPatchOfTheLoadsResetReplacesTranslatedCode) {
    // 0x00: add r0, #1; b 0x00 ... 0xC0: add r1, #1; b 0xC0.
    std::vector<uint8_t> rom(0x10000);
    memStoreHost32(rom.data(), 0xE2800001);
    memStoreHost32(rom.data() + 4, ArmLoopBack);
    memStoreHost32(rom.data() + 0xC0, 0xE2811001);
    memStoreHost32(rom.data() + 0xC4, ArmLoopBack);
    for (const EngineCase& e : Engines) {
        SCOPED_TRACE(e.name);
        patchCartEntry = 0;
        testLoadImage(rom);
        machineClearKept();
        cpuHarnessStartAt(0x08000000, false);
        cpuEngine = e.engine;
        cpuHarnessRunSlices(20);
        const std::vector<uint8_t> image = saveImage();
        patchCartEntry = 1;
        const MachineImage translated = restoreAndRun(image, e.engine, 20);
        ASSERT_EQ(memLoadHost32(RomBuffer), 0xEA00002Eu);
        const MachineImage reference = restoreAndRun(image, CpuInterpreter, 20);
        EXPECT_EQ(machineDifference(reference, translated), "");
        EXPECT_GT(CpuState.reg[1], 0u) << "the patched entry did not run";
    }
}

// Blocks translated at a ROM mirror (64 KB image at 0x08010000) before the
// ROM's mask grew to 128 KB: the address now reads other words, which the
// loaded state runs.
TEST_F(StateLoadRom, ARomMaskChangedSinceTheTranslationTranslatesAgain) {
    std::vector<uint8_t> rom(0x10000);
    memStoreHost32(rom.data(), 0xE2800001);
    memStoreHost32(rom.data() + 4, ArmLoopBack);
    for (const EngineCase& e : Engines) {
        SCOPED_TRACE(e.name);
        testLoadImage(rom);
        machineClearKept();
        cpuHarnessStartAt(0x08010000, false);
        cpuEngine = e.engine;
        cpuHarnessRunSlices(20);
        const std::vector<uint8_t> image = saveImage();
        for (uint32_t r = 0x08; r <= 0x0C; ++r) CpuState.RegionTable[r].mask = 0x1FFFF;
        memStoreHost32(RomBuffer + 0x10000, 0xE2800003);
        memStoreHost32(RomBuffer + 0x10004, ArmLoopBack);
        const MachineImage translated = restoreAndRun(image, e.engine, 20);
        const MachineImage reference = restoreAndRun(image, CpuInterpreter, 20);
        EXPECT_EQ(machineDifference(reference, translated), "");
        const uint32_t counted = CpuState.reg[0] - memLoadHost32(image.data());
        EXPECT_GT(counted, 0u);
        EXPECT_EQ(counted % 3, 0u) << "the code at the mirror's new place did not run";
    }
}

}  // namespace
#endif
