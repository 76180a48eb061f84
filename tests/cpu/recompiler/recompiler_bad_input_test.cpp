// Code that a translating CPU can get wrong: self-modifying code, a block
// that writes its own next instruction, code copied over translated code by
// DMA and by the BIOS, code in VRAM, jumps into the middle of a block, code
// running off the end of IWRAM into its mirror, a cartridge of random words,
// and more code than the cache holds. Each runs on the interpreter, on the
// recompiler and under the lockstep check: same machine, no difference.
#include "cpu/recompiler/recomp.h"

// Built only where the recompiler is (x86-64, not the portable build).
#if KORVALINK_RECOMPILER
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"
#include "support/engine_runs.h"
#include "support/machine.h"
#include "support/machine_image.h"

namespace {

constexpr uint32_t BranchSelf = 0xEAFFFFFE;  // b .

TEST(RecompilerBadInput, SelfModifyingLoopSeesEachNewInstruction) {
    // The loop adds 1, then 2, ... to r0: each pass rewrites the ADD's immediate.
    const MachineImage m = engineRunAll([] {
        cpuHarnessPoke32(0x03000000, {0xE2800001, 0xE5931000, 0xE2811001, 0xE5831000, 0xE2544001, 0x1AFFFFF9, BranchSelf});
        CpuState.reg[3] = 0x03000000;
        CpuState.reg[4] = 50;
        cpuHarnessStartAt(0x03000000, false);
    });
    EXPECT_EQ(machineRegister(m, 0), 50u * 51u / 2u);
}

TEST(RecompilerBadInput, ABlockThatWritesItsOwnNextInstruction) {
    // str r1, [r3] replaces the mov r0, #1 right after it by mov r0, #7 (ARM),
    // and strh r1, [r3] the THUMB mov r0, #1 by mov r0, #7.
    MachineImage m = engineRunAll([] {
        cpuHarnessPoke32(0x03000000, {0xE5831000, 0xE3A00001, BranchSelf});
        CpuState.reg[1] = 0xE3A00007;
        CpuState.reg[3] = 0x03000004;
        cpuHarnessStartAt(0x03000000, false);
    });
    EXPECT_EQ(machineRegister(m, 0), 7u);
    m = engineRunAll([] {
        cpuHarnessPoke16(0x02000000, {0x8019, 0x2001, 0xE7FE});
        CpuState.reg[1] = 0x2007;
        CpuState.reg[3] = 0x02000002;
        cpuHarnessStartAt(0x02000000, true);
    });
    EXPECT_EQ(machineRegister(m, 0), 7u);
}

TEST(RecompilerBadInput, CodeCopiedOverTranslatedCodeByDmaAndByTheBios) {
    // bl sub (adds 1 to r9); a copy of add r9, r9, #16 / bx lr over sub; bl sub.
    const std::vector<uint32_t> sub = {0xE2899001, 0xE12FFF1E};
    const std::vector<uint32_t> replacement = {0xE2899010, 0xE12FFF1E};
    // DMA3 started by an STM of its source, destination and control words.
    MachineImage m = engineRunAll([&] {
        cpuHarnessPoke32(0x03000000, {0xEB00003E, 0xE88501C0, 0xEB00003C, BranchSelf});
        cpuHarnessPoke32(0x03000100, sub);
        cpuHarnessPoke32(0x02000000, replacement);
        CpuState.reg[5] = 0x040000D4;
        CpuState.reg[6] = 0x02000000;
        CpuState.reg[7] = 0x03000100;
        CpuState.reg[8] = 0x84000002;
        cpuHarnessStartAt(0x03000000, false);
    });
    EXPECT_EQ(machineRegister(m, 9), 17u);
    // The BIOS CpuSet service (words), called with SWI 0x0B.
    m = engineRunAll([&] {
        cpuHarnessPoke32(0x03000000, {0xEB00003E, 0xEF0B0000, 0xEB00003C, BranchSelf});
        cpuHarnessPoke32(0x03000100, sub);
        cpuHarnessPoke32(0x02000000, replacement);
        CpuState.reg[0] = 0x02000000;
        CpuState.reg[1] = 0x03000100;
        CpuState.reg[2] = 2 | (1u << 26);
        cpuHarnessStartAt(0x03000000, false);
    });
    EXPECT_EQ(machineRegister(m, 9), 17u);
}

TEST(RecompilerBadInput, ThumbCodeInVramWrittenByTheProgram) {
    // A THUMB loop in VRAM counting r0 down to 0 while r1 counts up; then the
    // program stores a different first instruction (mov r2, #9) and runs it.
    const MachineImage m = engineRunAll([] {
        // 0: sub r0, #1; 2: add r1, #1; 4: cmp r0, #0; 6: bne 0; 8: str r4, [r3]; A: b 0 ... 0 becomes mov r2, #9
        cpuHarnessPoke16(0x06000000, {0x3801, 0x3101, 0x2800, 0xD1FB, 0x601C, 0xE7F8});
        CpuState.reg[0] = 40;
        CpuState.reg[3] = 0x06000000;
        CpuState.reg[4] = 0xE7FE2209;  // mov r2, #9 then b .
        cpuHarnessStartAt(0x06000000, true);
    });
    EXPECT_EQ(machineRegister(m, 1), 40u);
    EXPECT_EQ(machineRegister(m, 2), 9u);
}

TEST(RecompilerBadInput, JumpsIntoTheMiddleOfABlock) {
    // Adds 1, 2, 4 per pass, but odd counts jump back to the second ADD.
    const MachineImage m = engineRunAll([] {
        cpuHarnessPoke32(0x03000000, {0xE2800001, 0xE2800002, 0xE2800004, 0xE2544001, 0x0A000002, 0xE3140001,
                                      0x1AFFFFF9, 0xEAFFFFF7, BranchSelf});
        CpuState.reg[4] = 30;
        cpuHarnessStartAt(0x03000000, false);
    });
    uint32_t expected = 0;
    bool fromTop = true;
    for (uint32_t r4 = 30; r4; fromTop = !(r4 & 1)) {
        expected += fromTop ? 7 : 6;
        if (--r4 == 0) break;
    }
    EXPECT_EQ(machineRegister(m, 0), expected);
}

TEST(RecompilerBadInput, CodeAtTheEndOfIwramRunsIntoItsMirror) {
    for (bool thumb : {false, true}) {
        const MachineImage m = engineRunAll([thumb] {
            if (thumb) {
                cpuHarnessPoke16(0x03007FFC, {0x3001, 0x3002});  // add r0, #1; add r0, #2
                cpuHarnessPoke16(0x03000000, {0x3004, 0xE7FE});  // add r0, #4; b .
            } else {
                cpuHarnessPoke32(0x03007FF8, {0xE2800001, 0xE2800002});
                cpuHarnessPoke32(0x03000000, {0xE2800004, BranchSelf});
            }
            cpuHarnessStartAt(thumb ? 0x03007FFC : 0x03007FF8, thumb);
        }, 20);
        EXPECT_EQ(machineRegister(m, 0), 7u) << (thumb ? "THUMB" : "ARM");
        EXPECT_EQ(machineRegister(m, 15) >> 12, 0x03008u) << (thumb ? "THUMB" : "ARM");
    }
}

TEST(RecompilerBadInput, ACartridgeOfRandomWords) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        engineRunAll([seed] {
            std::mt19937 rng(seed);
            std::vector<uint8_t> image(64 * 1024);
            for (uint8_t& b : image) b = uint8_t(rng());
            testLoadImage(image);
            cpuHarnessStartAt(0x08000000, seed & 1);
        }, 300);
    }
}

TEST(RecompilerBadInput, MoreCodeThanTheCacheHoldsFlushesIt) {
    // 12 MB of ADDs run straight through: more blocks than the cache keeps.
    const uint64_t flushes = recompStats.flushes;
    const EngineSetup setup = [] {
        std::vector<uint8_t> image(12u << 20);
        for (size_t i = 0; i < image.size(); i += 4) memStoreHost32(image.data() + i, 0xE2800001);
        testLoadImage(image);
        cpuHarnessStartAt(0x08000000, false);
    };
    const MachineImage reference = engineRun(CpuInterpreter, setup, 12000);
    const MachineImage translated = engineRun(CpuRecompiler, setup, 12000);
    EXPECT_EQ(machineDifference(reference, translated), "");
    EXPECT_GT(machineRegister(reference, 0), 2000000u);
    EXPECT_GT(recompStats.flushes, flushes + 1);
    EXPECT_LE(recompStats.codeBytes, uint64_t(RecompCodeBufferSize));
}

TEST(RecompilerCheck, ReportsAStaleTranslationWithTheBlockAndBothRegisterSets) {
    // A loop translated, then its ADD replaced behind the recompiler's back
    // (no store, no copy routine): the translated block still adds 1, the
    // interpreter now adds 2, and the check stops at that block.
    testMachineStart();
    machineClearKept();
    resetMachine();
    cpuHarnessPoke32(0x03000000, {0xE2800001, 0xEAFFFFFD});
    cpuHarnessStartAt(0x03000000, false);
    const uint8_t before = cpuEngine;
    cpuEngine = CpuCheck;
    recompCheckClear();
    cpuRunSlices(CpuState, 5);
    EXPECT_EQ(recompCheckReport(), "");
    memStoreHost32(Iwram, 0xE2800002);
    EXPECT_LT(cpuRunSlices(CpuState, 5), 5u);
    cpuEngine = before;
    const std::string report = recompCheckReport();
    recompCheckClear();
    EXPECT_NE(report.find("ARM block at 0x03000000"), std::string::npos) << report;
    EXPECT_NE(report.find("E2800001"), std::string::npos) << report;
    EXPECT_NE(report.find("interpreter "), std::string::npos) << report;
    EXPECT_NE(report.find("recompiler "), std::string::npos) << report;
    EXPECT_NE(report.find("processor record"), std::string::npos) << report;
}

}  // namespace
#endif
