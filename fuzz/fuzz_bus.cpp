// Fuzz target: a sequence of bus accesses. Each step of the input is an
// access kind, an address and a value: reads and writes of every width
// through the bus routines and halfword writes to the I/O dispatcher (which
// start DMA, timers and the rest), with the odd time slice in between.
#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t idle[4] = {0xFE, 0xFF, 0xFF, 0xEA};  // b .
    fuzzLoadImage(idle, sizeof idle);
    FuzzInput in{data, size};
    while (!in.done()) {
        const uint32_t kind = in.byte();
        const uint32_t address = in.word();
        const uint32_t value = in.word();
        switch (kind & 7) {
        case 0: memWrite8(address, value); break;
        case 1: memWrite16(address, value); break;
        case 2: memWrite32(address, value); break;
        case 3: ioWrite16(address & 0x3FE, value & 0xFFFF); break;
        case 4: memRead8(address); break;
        case 5: memRead16(address); break;
        case 6: memRead32(address); break;
        default:
            CpuState.stopRequest = 0;
            cpuRunSlices(CpuState, 1 + (value & 15));
            break;
        }
    }
    return 0;
}
