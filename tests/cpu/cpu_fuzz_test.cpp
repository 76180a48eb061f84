// Random ARM and THUMB code from random register and memory states: the
// interpreter must keep every access inside memory, never write the filler
// word, and keep returning at slice starts.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"
#include "support/machine.h"
#include "support/random_machine.h"

TEST(CpuFuzz, RandomCodeStaysInsideMemory) {
    testMachineStart();
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        randomMachine(rng);
        const uint32_t slices = 40;
        ASSERT_EQ(cpuRunSlices(CpuState, slices), slices) << "seed " << seed;
        ASSERT_EQ(fillerWord, 0x544B5483u) << "seed " << seed;
        // A stop request is honoured at the next slice start, halted or not.
        CpuState.stopRequest = 1;
        ASSERT_EQ(cpuRunSlices(CpuState, 5), 0u) << "seed " << seed;
        CpuState.stopRequest = 0;
    }
}
