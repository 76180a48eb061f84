// Fuzz target: the state loader. The input patches a state image of a running
// machine (a damaged or crafted state file): the first input byte chooses
// the file's length, the second how many patches follow, each a 3-byte
// offset and a byte. A file the loader
// takes must leave a machine whose time slices keep ending.
#include <cstdlib>
#include <vector>

#include "cpu/cpu_run.h"
#include "frontend/save_state.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzMachineStart();
    static std::vector<uint8_t> valid;
    if (valid.empty()) {
        valid.resize(StateFileSize);
        stateBuildImage(valid.data());
    }
    std::vector<uint8_t> image = valid;
    FuzzInput in{data, size};
    // Mostly whole files; now and then one cut short or with bytes to spare.
    const uint32_t length = in.byte();
    if (length == 1) image.resize(in.word() % StateFileSize);
    if (length == 2) image.resize(StateFileSize + 1 + in.byte());
    for (uint32_t patches = in.byte() % 32; patches; --patches) {
        const uint32_t offset = (in.half() | in.byte() << 16) % StateFileSize;
        const uint32_t value = in.byte();
        // The counters, the status bytes and the register words are where a
        // loader can go wrong: every other patch lands in the first 3 KB.
        const uint32_t at = (value & 1) ? offset % 3072 : offset;
        if (at < image.size()) image[at] = static_cast<uint8_t>(value);
    }
    if (!stateLoadImage(image.data(), image.size())) {
        if (stateRefusalReason().empty()) std::abort();  // a refusal always says why
        return 0;
    }
    CpuState.stopRequest = 0;
    cpuRunSlices(CpuState, 300);
    return 0;
}
