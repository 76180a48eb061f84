/*
 * Runs one setup on each engine from the same cleared and reset machine, and compares the captures
 * with the interpreter's.
 */
#include "support/engine_runs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bus/memory.h"
#if KORVALINK_RECOMPILER
#include "cpu/recompiler/recomp.h"
#endif
#include "support/machine.h"

MachineImage engineRun(CpuEngine engine, const EngineSetup& setup, uint32_t slices) {
    testMachineStart();
    machineClearKept();
    resetMachine();
    setup();
    // The engine choice is global, so it is put back after the run.
    const uint8_t before = cpuEngine;
    cpuEngine = engine;
    cpuRunSlices(CpuState, slices);
    cpuEngine = before;
    return machineCapture();
}

MachineImage engineRunAll(const EngineSetup& setup, uint32_t slices) {
    const MachineImage reference = engineRun(CpuInterpreter, setup, slices);
#if KORVALINK_RECOMPILER
    EXPECT_EQ(machineDifference(reference, engineRun(CpuRecompiler, setup, slices)), "") << "recompiler";
    // Emptied first, so the report read below comes from this check alone.
    recompCheckClear();
    EXPECT_EQ(machineDifference(reference, engineRun(CpuCheck, setup, slices)), "") << "check";
    EXPECT_EQ(recompCheckReport(), "");
#endif
    return reference;
}

uint32_t machineRegister(const MachineImage& m, int i) {
    uint32_t v;
    // Registers open the record, four bytes each: register 15 is bytes 60 to 63.
    std::memcpy(&v, m.record.data() + 4 * i, 4);
    return v;
}
