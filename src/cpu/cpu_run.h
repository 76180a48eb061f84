// The execution loop.
#pragma once

#include "cpu/cpu_state.h"

// Runs the emulated program; returns when stopRequest is nonzero at a slice start.
void cpuRun(CpuStateRecord& state);
