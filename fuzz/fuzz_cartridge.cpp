// Fuzz target: the input is a cartridge image, run for a bounded number of
// time slices from the reset. Any program must keep the slices ending.
#include "cpu/cpu_run.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzLoadImage(data, size);
    CpuState.stopRequest = 0;
    cpuRunSlices(CpuState, 600);
    return 0;
}
