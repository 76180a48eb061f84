// The machine of the fuzz targets.
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "video/renderer.h"

// Starts the memories and the CPU and video tables once per process; later calls only reset the
// machine, so inputs share one set-up.
void fuzzMachineStart() {
    static bool started = false;
    if (!started) {
        if (!memStartup()) std::abort();
        cpuInitCondTable();
        videoBuildColourTable();
        started = true;
    }
    resetMachine();
}

void fuzzLoadImage(const uint8_t* data, size_t size) {
    fuzzMachineStart();
    if (size > 0x10000) size = 0x10000;
    std::memset(RomBuffer, 0, 0x10000);
    std::memcpy(RomBuffer, data, size);
    // Rounds size up to a power of two: 0x5000 bytes give 0x8000 and mask 0x7FFF; an empty image
    // gives mask 0.
    uint32_t mask = 1;
    while (mask < size) mask <<= 1;
    for (uint32_t r = 0x08; r <= 0x0C; ++r) CpuState.RegionTable[r].mask = mask - 1;
    resetMachine();
}
