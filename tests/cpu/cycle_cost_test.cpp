// Cycle costs of every instruction class, from the snippet table of the
// cpu_costs cartridge: each snippet runs in one slice of known length
// followed by one-cycle instructions; where the slice stopped gives its cost.
#include <gtest/gtest.h>

#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"

namespace {

struct CostEntry {
    uint32_t start, end, cycles, states;
};

// Runs one snippet; returns the cycles it took.
int snippetCycles(const CostEntry& e, bool& endedInExpectedState) {
    const int32_t budget = 200;
    CpuStateRecord& s = CpuState;
    for (uint32_t& r : s.reg) r = 0;
    s.reg[0] = 0x03001000;
    s.reg[1] = 0x03001100;
    s.reg[2] = 4;
    s.reg[5] = 1;
    s.reg[6] = 0x04000010;
    s.reg[13] = 0x03007F00;
    s.flags = 0;
    s.regIE = 0;
    s.halted = 0;
    s.sliceBreak = 0;
    for (auto& t : s.timerRunning) t = 0;
    s.lineCycles = budget;
    cpuHarnessStartAt(e.start, e.states & 1);
    cpuRunSlices(s, 1);
    const bool thumbAtEnd = e.states & 2;
    endedInExpectedState = s.armState == (thumbAtEnd ? 0 : 1);
    const uint32_t step = thumbAtEnd ? 2 : 4;
    const uint32_t next = s.reg[15] - step;
    EXPECT_EQ(s.sliceCycles, budget) << std::hex << "snippet at " << e.start;
    return budget - int(next - e.end) / int(step);
}

}  // namespace

TEST(CpuCycleCosts, EverySnippetTakesItsCycles) {
    ASSERT_TRUE(cpuHarnessLoadCart("cpu_costs"));
    const uint32_t table = cpuHarnessPeek32(0x08000004);
    const uint32_t count = (cpuHarnessPeek32(0x08000008) - table) / 16;
    ASSERT_GT(count, 90u);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = table + 16 * i;
        const CostEntry e{cpuHarnessPeek32(a), cpuHarnessPeek32(a + 4), cpuHarnessPeek32(a + 8), cpuHarnessPeek32(a + 12)};
        bool stateOk = false;
        EXPECT_EQ(snippetCycles(e, stateOk), int(e.cycles)) << "snippet " << i << " at 0x" << std::hex << e.start;
        EXPECT_TRUE(stateOk) << "snippet " << i << " at 0x" << std::hex << e.start;
    }
}
