// The execution loop.
#pragma once

#include <cstdint>

#include "cpu/cpu_state.h"

// Runs the emulated program; returns when stopRequest is nonzero at a slice start.
void cpuRun(CpuStateRecord& state);
// The same loop, returning also after count slices (for tests and
// benchmarks, which have no second thread to set stopRequest); returns the
// number of slices run.
uint32_t cpuRunSlices(CpuStateRecord& state, uint32_t count);
