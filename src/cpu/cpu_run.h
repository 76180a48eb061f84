// The execution loop.
#pragma once

#include <cstdint>

#include "cpu/cpu_state.h"

// Which CPU runs the program: the interpreter, the recompiler (translated
// blocks, same results), or both in lockstep, every block compared. Builds
// without the recompiler run the interpreter whatever is chosen.
enum CpuEngine : uint8_t { CpuInterpreter, CpuRecompiler, CpuCheck };
extern uint8_t cpuEngine;
// True where the recompiler is built in (x86-64, not the portable build).
bool cpuRecompilerAvailable();
// The first difference the lockstep check found ("" while none); the loop
// returns at every slice start once there is one.
const char* cpuCheckDifference();

// Runs the emulated program; returns when stopRequest is nonzero at a slice start.
void cpuRun(CpuStateRecord& state);
// The same loop, returning also after count slices (for tests and
// benchmarks, which have no second thread to set stopRequest); returns the
// number of slices run.
uint32_t cpuRunSlices(CpuStateRecord& state, uint32_t count);
