// The recompiling CPU: guest blocks translated to x86-64 and run in the
// execution loop's place, with the interpreter's handlers, costs and slice
// endings; and the lockstep check that runs every block on both CPUs.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/cpu_state.h"

// The execution loop of the recompiler (cpuRunSlices' contract): returns
// after count slices when limited, else when stopRequest is set; a lockstep
// check that found a difference also returns at the next slice start.
uint32_t recompRunSlices(CpuStateRecord& state, uint32_t count, bool limited, bool check);

// The first difference the lockstep check found ("" while none).
const std::string& recompCheckReport();
void recompCheckClear();

// Counters for tests and benchmarks.
struct RecompStats {
    uint64_t blocksTranslated;
    uint64_t countedTranslated;    // counted forms (a slice's last instructions), in translateNanoseconds too
    uint64_t guestInstructionsTranslated;
    uint64_t translateNanoseconds;
    uint64_t flushes;
    uint64_t invalidations;
    uint64_t blocksChecked;
    uint64_t blocksUnchecked;  // the check ran them on the interpreter only (I/O, SWI, DMA)
    uint64_t codeBytes;        // in the code buffer now
    uint64_t blocksRun;
    uint64_t instructionsStepped;  // run one by one through the handlers
};
extern RecompStats recompStats;

// The code buffer's size; a full buffer is flushed whole.
enum : uint32_t { RecompCodeBufferSize = 32u << 20 };
