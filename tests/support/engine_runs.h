// One program on the interpreter, the recompiler and under the lockstep
// check, from the same start: the recompiler's tests judge it by the
// interpreter's machine.
#pragma once

#include <cstdint>
#include <functional>

#include "cpu/cpu_run.h"
#include "support/machine_image.h"

// Places the program and its registers (after a reset).
using EngineSetup = std::function<void()>;

// The machine after `slices` slices of the program on one CPU.
MachineImage engineRun(CpuEngine engine, const EngineSetup& setup, uint32_t slices);
// The three runs agree (a test failure where not, the check's report
// included); returns the interpreter's machine.
MachineImage engineRunAll(const EngineSetup& setup, uint32_t slices = 200);
// Register i of a captured machine.
uint32_t machineRegister(const MachineImage& m, int i);
