// Idle-loop skipping: when a short backward jump is reached twice in one
// slice with the same registers, status and mode and nothing with an effect
// happened in between, every later pass of the slice would repeat the last
// one exactly, so the whole passes that fit in the budget are charged as
// cycles without being run. The runtime switch of the fast paths lives here.
#pragma once

#include <cstdint>

#include "cpu/cpu_state.h"

// Idle-loop skipping and the plain-memory DMA copy; on unless switched off
// (the identity check runs every test cartridge both ways).
extern uint8_t cpuFastPaths;

// Bumped by everything between two passes that could make the next pass
// differ from the last: stores, SWIs, mode and bank changes, reads with an
// effect (the backup region).
extern uint32_t cpuEffectCount;

// Cycles charged for passes that were not run (for tests and benchmarks).
extern uint64_t idleCyclesSkipped;

// Loops found to do real work, by jump address, so that their later passes
// cost one look-up; forgotten once a frame.
extern uint32_t IdleWorking[16];
// The jump address of the arrival being handed to the execution loop.
extern uint32_t idleArrival;
// The loop whose last pass the tracker holds (NoIdleLoop: none this slice).
extern uint32_t idleTracked;

enum : uint32_t { NoIdleLoop = 1 };

// Ending bit of a taken short backward jump that may close an idle loop.
enum : int64_t { StepLoop = int64_t(1) << 45 };

inline int64_t cpuIdleArrival(uint32_t jumpAddress) {
    if (IdleWorking[(jumpAddress >> 1) & 15] == jumpAddress) return 0;
    idleArrival = jumpAddress;
    return StepLoop;
}

// At the head of the loop just jumped to: the cycles of the whole passes to
// charge without running them (0 when the loop is not idle).
int64_t cpuIdleLoopCheck(int64_t cyclesLeft);
// Once per scanline event: forgets the working loops once a frame.
void cpuIdleLineEvent();
// Forgets everything the tracker learnt (runs that must start alike).
void cpuIdleReset();
