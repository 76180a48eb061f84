// Random ARM and THUMB code from random machines (the CPU fuzz test's) run
// on the interpreter, on the recompiler and under the lockstep check: all
// three must leave the same machine, and the check must find nothing.
// KORVALINK_FUZZ_SEEDS=N runs N machines instead of the suite's few hundred.
// Built only where the recompiler is (x86-64, not the portable build).
#if KORVALINK_RECOMPILER
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "cpu/cpu_run.h"
#include "cpu/recompiler/recomp.h"
#include "support/machine.h"
#include "support/machine_image.h"
#include "support/random_machine.h"

namespace {

MachineImage runSeed(uint32_t seed, CpuEngine engine, uint32_t slices) {
    machineClearKept();
    std::mt19937 rng(seed);
    randomMachine(rng);
    const uint8_t engineBefore = cpuEngine;
    cpuEngine = engine;
    cpuRunSlices(CpuState, slices);
    cpuEngine = engineBefore;
    return machineCapture();
}

uint32_t seedCount() {
    const char* n = std::getenv("KORVALINK_FUZZ_SEEDS");
    return n ? uint32_t(std::strtoul(n, nullptr, 10)) : 150;
}

}  // namespace

TEST(RecompilerFuzz, RandomCodeLeavesTheInterpretersMachine) {
    testMachineStart();
    const uint32_t seeds = seedCount();
    const uint64_t checkedBefore = recompStats.blocksChecked;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        const uint32_t slices = 40 + seed % 80;
        const MachineImage reference = runSeed(seed, CpuInterpreter, slices);
        const MachineImage translated = runSeed(seed, CpuRecompiler, slices);
        ASSERT_EQ(machineDifference(reference, translated), "") << "seed " << seed;
        recompCheckClear();
        const MachineImage checked = runSeed(seed, CpuCheck, slices);
        ASSERT_EQ(recompCheckReport(), "") << "seed " << seed;
        ASSERT_EQ(machineDifference(reference, checked), "") << "seed " << seed;
    }
    // The check compared blocks, not only ran them on the interpreter.
    EXPECT_GT(recompStats.blocksChecked - checkedBefore, uint64_t(seeds));
}

#endif
